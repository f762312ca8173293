// Drawing into a screen image held apart from the console: the stored forms
// of the application's screens are built cell by cell in a ScreenBuffer and
// laid on the screen in one piece. Touches only the image it is given;
// relies on the frame styles of the screen primitives.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/console.h"

namespace shiptab {

// Writes `text` (code page 437 bytes) into `image` from (row, column)
// rightwards in `attribute`. Cells off the 80 x 25 screen are skipped.
void PutText(ScreenBuffer& image, int row, int column, const std::string& text,
             uint8_t attribute);

// Draws a frame of `style` (as FrameCharactersOf reads it) from (top, left)
// to (bottom, right) into `image` in `attribute`; the inside is left alone.
// Cells off the screen are skipped.
void PutFrame(ScreenBuffer& image, int top, int left, int bottom, int right, int style,
              uint8_t attribute);

}  // namespace shiptab

// Screen primitives of the toolkit: text and attributes written straight into
// the active console's screen buffer, boxes with frames and shadows, saved
// screen areas (a whole screen kept for the length of a dialog among them),
// and the hardware cursor. Everything is clipped to the
// 80 x 25 screen: what falls off it is cut, never an error. Touches only the
// active console's screen and cursor, and the table of saved areas kept here.
#pragma once

#include <cstdint>
#include <string>

#include "ui/window_record.h"

namespace shiptab {

// Number of screen areas that can be saved at once.
constexpr int kSavedAreaSlots = 64;

// The eight characters of a frame style (code page 437).
struct FrameCharacters {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, topEdge, leftEdge, bottomEdge, rightEdge;
};
// The characters of `style`: 0 (and negative) all blanks, 1-7 the line and
// block styles, 8-255 that character everywhere; above 255 its low byte.
FrameCharacters FrameCharactersOf(int style);

// Writes `text` (code page 437 bytes) from (row, column) rightwards without
// moving the cursor. Attribute 0 writes the characters only and keeps the
// cells' attributes. Cells off the screen are skipped.
void WriteText(const std::string& text, int row, int column, int attribute);

// Blanks the whole screen in 7 on 0.
void ClearScreen();

// Saves the cells under the record's box and, when its shadow attribute is
// not 0, under its shadow (clipped to the screen). Returns a handle (1 to
// kSavedAreaSlots) for RestoreWindowArea / DiscardWindowArea, or -1 when all
// slots are taken. The caller keeps the handle in the saved-area field.
int16_t SaveWindowArea(const WindowRecord& record);

// Draws the record's box: the border in its frame style and frame attribute,
// the interior blanked in the interior attribute (interior attribute 0 leaves
// the interior alone), and, when the shadow attribute is not 0, that
// attribute laid on the shadow cells (characters kept): shadow width columns
// and shadow height rows beside the box on the sides of the shadow position.
void DrawWindow(const WindowRecord& record);

// Puts back the cells saved under record.savedArea, releases the handle and
// sets the field to -1. A handle that is not in use does nothing.
void RestoreWindowArea(WindowRecord& record);

// Releases `handle` without restoring. A handle not in use does nothing.
void DiscardWindowArea(int16_t handle);

// Writes `text` at the record's top row and left column in its interior
// attribute (as WriteText; interior attribute 0 keeps the attributes).
void WriteAtCorner(const std::string& text, const WindowRecord& record);

// Lays the record's paint attribute over the cells from (top, left) to
// (bottom, right), characters kept.
void PaintAttribute(const WindowRecord& record);

// The whole screen saved while a dialog covers part of it: saved on
// construction (SaveWindowArea over rows 1-25, columns 1-80, no shadow) and
// put back on destruction, also when an exception leaves the scope. When
// every slot is taken nothing is saved and nothing is put back. Throws
// ConsoleUnavailable when no console is active.
class SavedScreen {
 public:
  SavedScreen();
  ~SavedScreen() { Restore(); }
  SavedScreen(const SavedScreen&) = delete;
  SavedScreen& operator=(const SavedScreen&) = delete;

  // Puts the screen back now and releases the slot; later calls, and the
  // destructor, do nothing.
  void Restore() { RestoreWindowArea(record_); }

 private:
  WindowRecord record_;
};

// Places the hardware cursor, shows or hides it and sets its shape.
void SetCursor(int row, int column, bool visible, int startLine, int endLine);

}  // namespace shiptab

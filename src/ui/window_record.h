// The WindowRecord: the one record that describes every box, menu and list of
// the text-mode toolkit (position, frame, shadow, colours, menu selection,
// saved screen area) and carries the last key or mouse event. Also the PC
// attribute rule (MakeAttribute) and the record's defaults (InitWindowRecord).
// Relies on the active console of src/terminal for display and mouse
// detection; touches nothing else.
#pragma once

#include <cstdint>

namespace shiptab {

// Video segments of the PC adapters, as the 16-bit signed values kept in
// the record (B800h colour, B000h monochrome).
constexpr int16_t kColourVideoSegment = static_cast<int16_t>(0xB800);
constexpr int16_t kMonochromeVideoSegment = static_cast<int16_t>(0xB000);
// Display type of a monochrome adapter.
constexpr int16_t kMonochromeDisplay = 2;

// Every field is a 16-bit signed value; rows and columns are 1-based, boxes
// include their corners. A default-constructed record is all zeros (saved
// area -1); InitWindowRecord gives it the toolkit's defaults.
struct WindowRecord {
  // --- the last event (ReadKeyOrMouse) ---
  int16_t shiftState = 0;   // low 4 bits: right shift 1, left shift 2, Ctrl 4, Alt 8
  int16_t scanCode = 0;     // key scan code; for a mouse event the mouse column
  int16_t character = 0;    // key character; for a mouse event the mouse row
  int16_t leftButton = 0;   // 1 while the left button is down
  int16_t rightButton = 0;  // non-zero while the right button is down
  // --- the key reported when a box or menu is cancelled with the right button ---
  int16_t cancelCharacter = 0;
  int16_t cancelScanCode = 0;
  // --- cursor shapes: first and last scan line ---
  int16_t normalCursorStart = 0;
  int16_t normalCursorEnd = 0;
  int16_t insertCursorStart = 0;
  int16_t insertCursorEnd = 0;
  // --- detected by InitWindowRecord ---
  int16_t videoSegment = 0;
  int16_t screenRows = 0;
  int16_t screenColumns = 0;
  int16_t displayType = 0;  // kMonochromeDisplay on a monochrome display
  int16_t mousePresent = 0;
  // --- the box ---
  int16_t menuMode = 0;  // 0: draw, interact and remove (the only mode used)
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
  int16_t frameStyle = 0;  // 0 blank border, 1-7 line and block styles, 8-255 that character
  int16_t frameAttribute = 0;
  int16_t shadowAttribute = 0;  // 0: no shadow
  int16_t shadowPosition = 0;   // 0 bottom-right, 1 bottom-left, 2 top-right, 3 top-left
  int16_t interiorAttribute = 0;  // 0: DrawWindow leaves the interior as it is
  int16_t highlightAttribute = 0;
  int16_t itemHotKeyAttribute = 0;
  int16_t wrapFlag = 0;
  int16_t disabledAttribute = 0;
  int16_t disabledHighlightedAttribute = 0;
  int16_t barAttribute = 0;
  int16_t barSelectedAttribute = 0;
  int16_t titleHotKeyAttribute = 0;
  int16_t helpRow = 0;  // 0: no help line
  int16_t helpAttribute = 0;
  // --- menu selection (PullDownMenu), input and output ---
  int16_t menuNumber = 0;
  int16_t itemNumber = 0;
  // --- handle of the screen area saved under the box; -1 for none ---
  int16_t savedArea = -1;
  int16_t numberFillCharacter = 0;
  int16_t errorSound = 0;
  int16_t paintAttribute = 0;
  int16_t titleBoxFrameAttribute = 0;
  int16_t titleBoxFrameStyle = 0;
  int16_t titleLinesAttribute = 0;
  int16_t shadowWidth = 0;   // columns
  int16_t shadowHeight = 0;  // rows
  int16_t scrollDirection = 0;  // -1 or +1 after a scroll-bar arrow click
  int16_t clickOutsideFlag = 0;
};

// The PC text attribute of `foreground` (0-31; 16-31 blink) on `background`
// (0-7): (fg AND 15) OR (((bg AND 7) OR ((fg AND 16) / 2)) * 16).
// MakeAttribute(7, 4) is 71; MakeAttribute(20, 1) is 148.
constexpr int16_t MakeAttribute(int foreground, int background) {
  return static_cast<int16_t>((foreground & 15) |
                              (((background & 7) | ((foreground & 16) / 2)) * 16));
}

// Detects the display (colour or monochrome) and the mouse of the active
// console, fills `record` with the toolkit's defaults (the whole screen as the
// box, frame style 1, cancel codes 27 and 1, the colour or monochrome
// attribute set, help row 25, number fill character 176, error sound 11,
// shadow 2 x 1, saved area -1), forgets any remembered mouse button, and
// confines a present mouse to the whole screen. Fields without a default are
// zero. Throws ConsoleUnavailable when no console is active.
void InitWindowRecord(WindowRecord& record);

}  // namespace shiptab

// The PC text console as the rest of the system sees it: an 80 x 25 screen of
// cells (a code page 437 character and a PC attribute each), a queue of input
// events (keys with scan code, character and shift state; mouse buttons with
// column and row), the hardware cursor and the sounds. The toolkit of src/ui
// works only through this interface; the terminal and script back ends make
// it real. Nothing here knows about windows, menus or records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace shiptab {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// One screen cell: a code page 437 character and a PC text attribute
// (foreground in the low nibble, background in bits 4-6, blink in bit 7).
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

// The screen buffer. Rows and columns are 1-based, as everywhere on screen.
class ScreenBuffer {
 public:
  ScreenBuffer() { cells_.fill(Cell{}); }
  Cell& at(int row, int column) { return cells_[Index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[Index(row, column)]; }
  static bool Contains(int row, int column) {
    return row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns;
  }

 private:
  static size_t Index(int row, int column) {
    // Callers clip to the screen; a stray position is a programming fault.
    if (!Contains(row, column)) throw std::out_of_range("screen position off the 80 x 25 screen");
    return static_cast<size_t>((row - 1) * kScreenColumns + (column - 1));
  }
  std::array<Cell, kScreenRows * kScreenColumns> cells_;
};

// Shift-state bits of a key event (the PC's low four bits).
constexpr uint8_t kShiftRight = 1, kShiftLeft = 2, kShiftCtrl = 4, kShiftAlt = 8;

enum class InputKind { Key, MousePress, MouseRelease };
enum class MouseButton { None, Left, Right };

// One input event. Keys carry the PC scan code and character (0 for keys
// without one: F1 to F10, arrows, page keys, Alt combinations); mouse events
// carry the button and the 1-based column and row of the cell under it.
struct InputEvent {
  InputKind kind = InputKind::Key;
  uint8_t scanCode = 0;
  uint8_t character = 0;
  uint8_t shift = 0;
  MouseButton button = MouseButton::None;
  int column = 0;
  int row = 0;
};

// Thrown by a script console when the program waits for input and the
// script has run out: the test sees where its script ended.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown when the console cannot start (no terminal, or one under 80 x 25).
class ConsoleUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Console {
 public:
  virtual ~Console() = default;

  // The cells the program writes. The back end shows them on Flush and
  // whenever the program looks for input.
  ScreenBuffer& screen() { return screen_; }
  const ScreenBuffer& screen() const { return screen_; }

  // Makes the device show the buffer and the cursor as they are now.
  virtual void Flush() = 0;
  // Takes the next pending input event without waiting, if there is one.
  virtual std::optional<InputEvent> PollInput() = 0;
  // Blocks until input is pending. A script console with nothing left
  // throws ScriptExhausted instead.
  virtual void WaitInput() = 0;
  // Waits about `milliseconds` (a script console only records the pause).
  virtual void Pause(int milliseconds) = 0;

  // Hardware cursor: position, visibility and shape (first and last scan line).
  virtual void SetCursor(int row, int column, bool visible, int startLine, int endLine) = 0;
  virtual void Beep() = 0;
  // One of the toolkit's sound effects; 11 is the refusal sound.
  virtual void PlaySound(int number) = 0;

  virtual bool HasColour() const = 0;
  virtual bool HasMouse() const = 0;
  virtual void ShowMouse(bool visible) = 0;
  // Limits the mouse to a box (1-based, corners inclusive).
  virtual void ConfineMouse(int top, int left, int bottom, int right) = 0;

 private:
  ScreenBuffer screen_;
};

// The console the program runs on. Start-up installs one; tests install a
// script console. ActiveConsole() throws ConsoleUnavailable when none is set.
Console& ActiveConsole();
// Installs `console` (may be null to remove it) and returns the one it replaces.
std::unique_ptr<Console> SetActiveConsole(std::unique_ptr<Console> console);
// Changes with every SetActiveConsole: state kept for one console (saved
// screen areas, the mouse buttons) starts afresh with the next one.
uint64_t ActiveConsoleGeneration();

}  // namespace shiptab

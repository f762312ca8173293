// The headless console for tests: input comes from a list that the test
// fills (keys, typed text, clicks); the screen, the cursor, the pauses and the
// count of beeps and sounds can be read back. When the program waits for
// input and the list is empty, WaitInput throws ScriptExhausted.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "terminal/console.h"

namespace shiptab {

class ScriptConsole : public Console {
 public:
  explicit ScriptConsole(bool colour = true, bool mouse = true) : colour_(colour), mouse_(mouse) {}

  // --- filling the script ---
  // A key by scan code and character (0 for keys without one).
  ScriptConsole& Key(uint8_t scanCode, uint8_t character = 0, uint8_t shift = 0);
  // Each character of `text` as the key that types it ('\r' is Enter, '\x1b' Esc).
  ScriptConsole& Type(const std::string& text);
  // Alt with the key typing `character`: its scan code, character 0, shift Alt.
  ScriptConsole& Alt(char character);
  // A press and a release of a button at a 1-based column and row.
  ScriptConsole& Click(int column, int row, MouseButton button = MouseButton::Left);
  ScriptConsole& Press(int column, int row, MouseButton button = MouseButton::Left);
  ScriptConsole& Release(int column, int row, MouseButton button = MouseButton::Left);
  ScriptConsole& Push(const InputEvent& event);
  size_t Pending() const { return script_.size(); }

  // --- reading back ---
  // Row `row` (1-based) as 80 characters of code page 437 bytes.
  std::string RowText(int row) const;
  // The whole screen, 25 lines joined by '\n', trailing blanks kept.
  std::string ScreenText() const;
  // `length` characters from a position.
  std::string TextAt(int row, int column, int length) const;
  uint8_t AttributeAt(int row, int column) const { return screen().at(row, column).attribute; }
  // True when `text` appears anywhere on the screen.
  bool ScreenContains(const std::string& text) const;

  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorStart() const { return cursorStart_; }
  int cursorEnd() const { return cursorEnd_; }
  int beeps() const { return beeps_; }
  // Numbers of the sounds played, in order.
  const std::vector<int>& sounds() const { return sounds_; }
  int pausedMilliseconds() const { return pausedMs_; }
  int flushes() const { return flushes_; }
  bool mouseVisible() const { return mouseVisible_; }

  // --- Console ---
  void Flush() override { ++flushes_; }
  std::optional<InputEvent> PollInput() override;
  void WaitInput() override;
  void Pause(int milliseconds) override { pausedMs_ += milliseconds; }
  void SetCursor(int row, int column, bool visible, int startLine, int endLine) override;
  void Beep() override { ++beeps_; }
  void PlaySound(int number) override { sounds_.push_back(number); }
  bool HasColour() const override { return colour_; }
  bool HasMouse() const override { return mouse_; }
  void ShowMouse(bool visible) override { mouseVisible_ = visible; }
  void ConfineMouse(int, int, int, int) override {}

 private:
  bool colour_, mouse_;
  std::deque<InputEvent> script_;
  int cursorRow_ = 1, cursorColumn_ = 1, cursorStart_ = 6, cursorEnd_ = 7;
  bool cursorVisible_ = true;
  int beeps_ = 0, pausedMs_ = 0, flushes_ = 0;
  bool mouseVisible_ = false;
  std::vector<int> sounds_;
};

}  // namespace shiptab

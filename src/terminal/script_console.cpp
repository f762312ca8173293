// The scripted console of the tests.
#include "terminal/script_console.h"

#include "terminal/keymap.h"

namespace shiptab {
namespace {

// Feeds the program input from a queue and records what it does with the cursor. The filling
// methods put their events in through Push and return the console, so calls can be chained.
// PollInput takes events from the front, while WaitInput only checks that one is left. The text
// readers all go through TextAt, which reads the screen's cells.
InputEvent MouseEvent(InputKind kind, int column, int row, MouseButton button) {
  InputEvent e;
  e.kind = kind;
  e.button = button;
  e.column = column;
  e.row = row;
  return e;
}

}  // namespace

ScriptConsole& ScriptConsole::Key(uint8_t scanCode, uint8_t character, uint8_t shift) {
  InputEvent e;
  e.kind = InputKind::Key;
  e.scanCode = scanCode;
  e.character = character;
  e.shift = shift;
  return Push(e);
}

// A newline is queued as Enter, character 13. 'A' becomes scan code 30 with the left shift bit; a
// character without a key is still queued, with scan code 0.
ScriptConsole& ScriptConsole::Type(const std::string& text) {
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c == '\n') c = '\r';
    uint8_t shift = (c >= 'A' && c <= 'Z') ? kShiftLeft : 0;
    Key(ScanCodeForCharacter(c), c, shift);
  }
  return *this;
}

ScriptConsole& ScriptConsole::Alt(char character) {
  // Character 0 marks a key without a character, so the program must go by the scan code: 'x'
  // gives 45.
  return Key(AltScanCode(static_cast<uint8_t>(character)), 0, kShiftAlt);
}

ScriptConsole& ScriptConsole::Press(int column, int row, MouseButton button) {
  return Push(MouseEvent(InputKind::MousePress, column, row, button));
}

ScriptConsole& ScriptConsole::Release(int column, int row, MouseButton button) {
  return Push(MouseEvent(InputKind::MouseRelease, column, row, button));
}

ScriptConsole& ScriptConsole::Click(int column, int row, MouseButton button) {
  Press(column, row, button);
  return Release(column, row, button);
}

ScriptConsole& ScriptConsole::Push(const InputEvent& event) {
  script_.push_back(event);
  return *this;
}

std::optional<InputEvent> ScriptConsole::PollInput() {
  // An empty script is no error here; only waiting for input ends it.
  if (script_.empty()) return std::nullopt;
  InputEvent e = script_.front();
  script_.pop_front();
  return e;
}

void ScriptConsole::WaitInput() {
  if (script_.empty()) {
    throw ScriptExhausted("the script ran out while the program waits for input; screen:\n" +
                          ScreenText());
  }
}

void ScriptConsole::SetCursor(int row, int column, bool visible, int startLine, int endLine) {
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorVisible_ = visible;
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
}

std::string ScriptConsole::RowText(int row) const { return TextAt(row, 1, kScreenColumns); }

std::string ScriptConsole::TextAt(int row, int column, int length) const {
  std::string s;
  // Clipped at the right edge: ten characters from column 78 give three. A row or column below 1
  // makes at() throw.
  for (int c = column; c < column + length && c <= kScreenColumns; ++c) {
    s.push_back(static_cast<char>(screen().at(row, c).character));
  }
  return s;
}

std::string ScriptConsole::ScreenText() const {
  std::string s;
  for (int r = 1; r <= kScreenRows; ++r) {
    if (r > 1) s.push_back('\n');
    s += RowText(r);
  }
  return s;
}

bool ScriptConsole::ScreenContains(const std::string& text) const {
  for (int r = 1; r <= kScreenRows; ++r) {
    // Rows are searched one by one, so text that runs on into the next row is not found.
    if (RowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace shiptab

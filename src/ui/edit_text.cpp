// EditText: the free-text field editor. Keeps the field as a string of
// exactly `length` characters and a cursor position; draws only the field
// and moves the hardware cursor.
#include <algorithm>
#include <cctype>

#include "ui/field_editor.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

// Cursor shapes: an underline while overwriting, a full block in insert mode.
constexpr int kUnderlineStart = 7, kUnderlineEnd = 7, kBlockStart = 0, kBlockEnd = 15;

char ConvertCase(char c, int caseMode) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (caseMode == case_mode::kUpper) return static_cast<char>(std::toupper(u));
  if (caseMode == case_mode::kLower) return static_cast<char>(std::tolower(u));
  return c;
}

// The field being edited. `pastEnd` is set once a character has been typed
// on the last position: the cursor stays there and further characters are
// ignored (or, in insert mode, replace the last one) until the cursor moves.
struct TextField {
  std::string text;
  std::string entry;
  int length;
  int pos = 1;
  bool pastEnd = false;
  bool insert = false;

  void Type(char c) {
    if (length == 0) return;
    const size_t at = static_cast<size_t>(pos - 1);
    if (pastEnd) {
      if (insert) text[at] = c;
      return;
    }
    if (insert) {
      text.insert(at, 1, c);
      text.pop_back();
    } else {
      text[at] = c;
    }
    if (pos < length) ++pos;
    else pastEnd = true;
  }

  // Removes the character at 1-based `at`, the rest moving left.
  void RemoveAt(int at) {
    text.erase(static_cast<size_t>(at - 1), 1);
    text.push_back(' ');
  }

  void Backspace() {
    if (length == 0) return;
    if (pastEnd) {
      RemoveAt(length);
      pastEnd = false;
    } else if (pos > 1) {
      RemoveAt(pos - 1);
      --pos;
    }
  }

  void Delete() {
    if (length == 0) return;
    RemoveAt(pos);
    pastEnd = false;
  }

  void End() {
    const std::string trimmed = widget::TrimRight(text);
    const int last = static_cast<int>(trimmed.size());
    pastEnd = last >= length;
    pos = std::max(1, std::min(last + 1, length));
  }

  // Lays the trimmed text out with `leading` blanks and puts the cursor on
  // its last character.
  void Align(int leading, const std::string& trimmed) {
    text = widget::FitTo(std::string(static_cast<size_t>(leading), ' ') + trimmed, length);
    pos = std::max(1, std::min(leading + static_cast<int>(trimmed.size()), length));
    pastEnd = false;
  }

  void Centre() {
    const std::string t = widget::Trim(text);
    Align(widget::HalfRoundedEven(length - static_cast<int>(t.size())), t);
  }
  void LeftJustify() { Align(0, widget::Trim(text)); }
  void RightJustify() {
    const std::string t = widget::Trim(text);
    Align(length - static_cast<int>(t.size()), t);
  }

  void Reset(const std::string& to) {
    text = to;
    pos = 1;
    pastEnd = false;
  }
};

// Acts on a key that is no exit key: a character typed (converted by
// `caseMode`), Backspace, the cursor keys, Ins, Del and the Alt editing
// keys; other keys beep.
void OnEditingKey(TextField& f, const std::string& key, int caseMode) {
  const uint8_t ch = widget::CharOf(key);
  if (ch >= 32 && ch <= 126) {
    f.Type(ConvertCase(static_cast<char>(ch), caseMode));
    return;
  }
  if (ch == 8 || ch == 127) {
    f.Backspace();
    return;
  }
  switch (widget::ScanOf(key)) {
    case scan::kLeft:
      f.pos = std::max(1, f.pos - 1);
      f.pastEnd = false;
      break;
    case scan::kRight:
      f.pos = std::min(std::max(f.length, 1), f.pos + 1);
      f.pastEnd = false;
      break;
    case scan::kHome:
      f.pos = 1;
      f.pastEnd = false;
      break;
    case scan::kEnd: f.End(); break;
    case scan::kIns: f.insert = !f.insert; break;
    case scan::kDel: f.Delete(); break;
    case widget::kAltC: f.Centre(); break;
    case widget::kAltL: f.LeftJustify(); break;
    case widget::kAltR: f.RightJustify(); break;
    case widget::kAltD: f.Reset(std::string(static_cast<size_t>(f.length), ' ')); break;
    case widget::kAltB: f.Reset(f.entry); break;
    default: Beep(); break;
  }
}

}  // namespace

void EditText(uint16_t flags, int length, std::string& text, FieldPosition at, int caseMode,
              int16_t& exitCode, FieldColours colours) {
  const int row = at.row, column = at.column;
  length = std::max(length, 0);
  std::replace(text.begin(), text.end(), '\0', ' ');
  TextField f{widget::FitTo(text, length), "", length};
  f.entry = f.text;
  const int editAttribute = MakeAttribute(colours.editForeground, colours.editBackground);

  WindowRecord events;
  for (;;) {
    WriteText(f.text, row, column, editAttribute);
    const int cursorColumn = std::min(column + f.pos - 1, 80);
    SetCursor(row, cursorColumn, true, f.insert ? kBlockStart : kUnderlineStart,
              f.insert ? kBlockEnd : kUnderlineEnd);
    const std::string key = widget::WaitKey(events);
    SetCursor(row, cursorColumn, false, kUnderlineStart, kUnderlineEnd);

    const ExitKey exit = ExitKeyFor(key);
    if (exit.code != exit_code::kNone) {
      if ((flags & exit.flag) == 0) continue;  // not allowed here: ignored
      exitCode = exit.code;
      break;
    }

    OnEditingKey(f, key, caseMode);
  }

  text = widget::FitTo(f.text, length);
  WriteText(text, row, column, MakeAttribute(colours.finishedForeground, colours.finishedBackground));
}

}  // namespace shiptab

// EditMaskedField: the editor of text shaped by a mask (ZIP and postal
// codes, dates, phone numbers, times of day), with the checks of its field
// types. Draws only the field and moves the hardware cursor.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "ui/field_editor.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

constexpr int kUnderlineStart = 7, kUnderlineEnd = 7;
const char* const kBlankDate = "  -  -    ";
const char* const kBlankTime = "  :   ";

bool IsLiteral(char m) {
  if (m == ' ' || std::isalpha(static_cast<unsigned char>(m))) return true;
  return std::strchr("()-/\\[]{}:<>.=+;,?", m) != nullptr && m != '\0';
}

// Whether the typed character `c` suits the mask character `m`.
bool Suits(char m, char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (m >= '0' && m <= '9') return u >= 32 && u <= static_cast<unsigned char>(m);
  if (m == '&') return c == ' ' || std::isalpha(u);
  return u >= 32 && u <= 126;
}

bool IsTwoDigits(const std::string& s) {
  return s.size() == 2 && std::isdigit(static_cast<unsigned char>(s[0])) &&
         std::isdigit(static_cast<unsigned char>(s[1]));
}

// The phone check: the ten digit positions (2-4, 7-9 and the last four),
// trailing blanks removed, must be empty or all ten long.
bool PhoneAccepted(const std::string& text) {
  std::string digits;
  const int n = static_cast<int>(text.size());
  for (int p : {2, 3, 4, 7, 8, 9})
    if (p <= n) digits.push_back(text[static_cast<size_t>(p - 1)]);
  for (int p = std::max(1, n - 3); p <= n; ++p) digits.push_back(text[static_cast<size_t>(p - 1)]);
  const size_t kept = widget::TrimRight(digits).size();
  return kept == 0 || kept == 10;
}

// The time check ("HH:MMS", S the A/P suffix): accepts the blank time as it
// is; otherwise hours 00-23 and minutes 00-59 in digits, then settles the
// suffix (12 gets P; 13-23 become 01-11 P unless already marked P; below 12
// gets A unless marked A or P). Returns false for a refused time.
bool SettleTime(std::string& text) {
  if (text.size() < 6) return false;
  if (text.compare(0, 6, kBlankTime) == 0) return true;
  const std::string hours = text.substr(0, 2), minutes = text.substr(3, 2);
  if (!IsTwoDigits(hours) || !IsTwoDigits(minutes)) return false;
  if (minutes > "59" || hours > "23") return false;
  char& suffix = text[5];
  if (hours == "12") {
    if (suffix == ' ') suffix = 'P';
  } else if (hours > "12") {
    if (suffix != 'P') {
      const int h = std::stoi(hours) - 12;
      text[0] = static_cast<char>('0' + h / 10);
      text[1] = static_cast<char>('0' + h % 10);
      suffix = 'P';
    }
  } else if (suffix != 'A' && suffix != 'P') {
    suffix = 'A';
  }
  return true;
}

// Validates the field for its type when it is left with `code`; may adjust
// the text (the time suffix).
bool FieldAccepted(int fieldType, int16_t code, std::string& text) {
  switch (fieldType) {
    case case_mode::kDate:
      if (code != exit_code::kEnter || text == kBlankDate) return true;
      return IsValidDate(text) == 1;
    case case_mode::kPhone: return PhoneAccepted(text);
    case case_mode::kTime: return SettleTime(text);
    default: return true;
  }
}

char ConvertCase(char c, int caseMode) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (caseMode == case_mode::kUpper) return static_cast<char>(std::toupper(u));
  if (caseMode == case_mode::kLower) return static_cast<char>(std::tolower(u));
  return c;
}

// The field being edited: text as long as the mask, the 1-based positions
// that take input, and the cursor (an index into them). `pastEnd` is set
// once a character has been typed on the last editable position.
struct MaskedField {
  std::string text;
  std::vector<int> editable;  // 1-based positions, ascending; never empty
  size_t cursor = 0;
  bool pastEnd = false;

  int Position() const { return editable[cursor]; }
  char& At(size_t index) { return text[static_cast<size_t>(editable[index] - 1)]; }

  // The cursor onto the first editable position at or after `position`, or
  // the last editable one when there is none.
  void MoveTo(int position) {
    cursor = editable.size() - 1;
    for (size_t i = 0; i < editable.size(); ++i) {
      if (editable[i] >= position) {
        cursor = i;
        break;
      }
    }
    pastEnd = false;
  }

  void Type(char c) {
    if (pastEnd) return;
    At(cursor) = c;
    if (cursor + 1 < editable.size()) ++cursor;
    else pastEnd = true;
  }

  // Removes the character of editable index `index`; the following editable
  // characters move one editable position left, the last becomes blank.
  void DeleteAt(size_t index) {
    for (size_t i = index; i + 1 < editable.size(); ++i) At(i) = At(i + 1);
    At(editable.size() - 1) = ' ';
  }

  void Left() {
    if (cursor > 0) --cursor;
    pastEnd = false;
  }

  void Backspace() {
    if (pastEnd) {
      DeleteAt(cursor);
      pastEnd = false;
    } else if (cursor > 0) {
      --cursor;
      DeleteAt(cursor);
    }
  }
};

// Acts on a key that is no exit key: a character typed onto the cursor
// position (beeping when the mask refuses it), Backspace, the cursor keys,
// Del and Alt+D (back to `entry`); other keys beep.
void OnEditingKey(MaskedField& f, const std::string& key, const std::string& mask, int caseMode,
                  const std::string& entry) {
  const uint8_t ch = widget::CharOf(key);
  if (ch >= 32 && ch <= 126) {
    const char c = ConvertCase(static_cast<char>(ch), caseMode);
    if (f.pastEnd) return;
    if (Suits(mask[static_cast<size_t>(f.Position() - 1)], c)) f.Type(c);
    else Beep();
    return;
  }
  if (ch == 8 || ch == 127) {
    f.Backspace();
    return;
  }
  switch (widget::ScanOf(key)) {
    case scan::kLeft: f.Left(); break;
    case scan::kRight: f.MoveTo(f.Position() + 1); break;
    case scan::kHome: f.MoveTo(1); break;
    case scan::kEnd: f.MoveTo(static_cast<int>(mask.size())); break;
    case scan::kDel:
      f.DeleteAt(f.cursor);
      f.pastEnd = false;
      break;
    case widget::kAltD:
      f.text = entry;
      f.MoveTo(1);
      break;
    default: Beep(); break;
  }
}

}  // namespace

void EditMaskedField(uint16_t flags, std::string& text, FieldPosition at, int caseMode,
                     int16_t& exitCode, const std::string& mask, FieldColours colours) {
  const int row = at.row, column = at.column;
  const int length = static_cast<int>(mask.size());
  std::replace(text.begin(), text.end(), '\0', ' ');
  text = widget::FitTo(text, length);

  MaskedField f;
  for (int p = 1; p <= length; ++p)
    if (!IsLiteral(mask[static_cast<size_t>(p - 1)])) f.editable.push_back(p);
  if (f.editable.empty()) return;

  for (int p = 0; p < length; ++p)
    if (IsLiteral(mask[static_cast<size_t>(p)])) text[static_cast<size_t>(p)] = mask[static_cast<size_t>(p)];
  f.text = text;
  const std::string entry = f.text;
  const int editAttribute = MakeAttribute(colours.editForeground, colours.editBackground);

  WindowRecord events;
  for (;;) {
    WriteText(f.text, row, column, editAttribute);
    const int cursorColumn = std::min(column + f.Position() - 1, 80);
    SetCursor(row, cursorColumn, true, kUnderlineStart, kUnderlineEnd);
    const std::string key = widget::WaitKey(events);
    SetCursor(row, cursorColumn, false, kUnderlineStart, kUnderlineEnd);

    const ExitKey exit = ExitKeyFor(key);
    if (exit.code != exit_code::kNone) {
      if ((flags & exit.flag) == 0) {
        // Arrows and page keys are quietly ignored; Enter, Esc and F-keys beep.
        if (exit.code > exit_code::kPgDn) Beep();
        continue;
      }
      std::string checked = f.text;
      if (FieldAccepted(caseMode, exit.code, checked)) {
        f.text = checked;
        exitCode = exit.code;
        break;
      }
      Beep();
      f.MoveTo(1);
      continue;
    }

    OnEditingKey(f, key, mask, caseMode, entry);
  }

  std::replace(f.text.begin(), f.text.end(), '\0', ' ');
  text = f.text;
  WriteText(text, row, column, MakeAttribute(colours.finishedForeground, colours.finishedBackground));
}

}  // namespace shiptab

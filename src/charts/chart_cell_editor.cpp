// The chart cell editor: EditMoney's adding-machine entry with mouse exits
// and a fill character.
#include "charts/chart_cell_editor.h"

#include <algorithm>
#include <string>

#include "platform/keymap.h"
#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

CellClick lastClick;

// What one key that is not an exit key does to the entry: digits, point,
// minus and the editing keys act; other characters are ignored and other
// extended keys beep.
void ApplyKey(MoneyEntry& entry, const std::string& key) {
  const uint8_t ch = widget::CharOf(key);
  if (ch >= '0' && ch <= '9') entry.Digit(ch - '0');
  else if (ch == '.') entry.Point();
  else if (ch == '-') entry.Minus();
  else if (ch == 8 || ch == 127) entry.DropDigit();
  else if (ch != 0) return;  // other characters: ignored
  else {
    switch (widget::ScanOf(key)) {
      case scan::kDel:
      case scan::kLeft: entry.DropDigit(); break;
      case widget::kAltR: entry.Restore(); break;
      case widget::kAltD: entry.Clear(); break;
      default: Beep(); break;
    }
  }
}

}  // namespace

void ChartCellEditor(uint16_t allowedExits, int width, int decimals, Currency maximum,
                     Currency minimum, Currency& value, int row, int column, int16_t& exitCode,
                     int editForeground, int editBackground, int normalForeground,
                     int normalBackground, int fillCharacter, Currency& result) {
  MoneyEntry entry(width, decimals, value);
  const char fill = static_cast<char>(fillCharacter);
  const int editAttribute = MakeAttribute(editForeground, editBackground);
  const int cursorColumn = std::min(column + std::max(width, 1) - 1, 80);

  WindowRecord events;
  for (;;) {
    WriteText(entry.Picture(fill), row, column, editAttribute);
    SetCursor(row, cursorColumn, true, 7, 7);
    std::string key;
    WaitKeyOrMouse(events, key);
    SetCursor(row, cursorColumn, false, 7, 7);

    if (events.leftButton != 0) {
      lastClick = {events.character, events.scanCode};  // row, column of the press
      WaitMouseRelease();
      exitCode = exit_code::kNone;
      break;
    }
    if (events.rightButton != 0) {
      WaitMouseRelease();
      if ((allowedExits & exit_flag::kEsc) == 0) continue;
      exitCode = exit_code::kEsc;
      break;
    }

    const ExitKey exit = ExitKeyFor(key);
    if (exit.code != exit_code::kNone && (allowedExits & exit.flag) != 0) {
      if (exit.code == exit_code::kEnter &&
          (entry.Value() < minimum || entry.Value() > maximum)) {
        Beep();
        continue;
      }
      exitCode = exit.code;
      break;
    }
    if (exit.code == exit_code::F(7)) {
      entry.Clear();
      continue;
    }
    if (exit.code != exit_code::kNone) continue;  // an exit key not allowed here: ignored
    ApplyKey(entry, key);
  }

  value = entry.Value();
  result = value;
  WriteText(entry.Picture(fill), row, column, MakeAttribute(normalForeground, normalBackground));
}

CellClick ChartCellClickPosition() { return lastClick; }

}  // namespace shiptab

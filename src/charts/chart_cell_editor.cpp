// The chart cell editor: EditMoney's adding-machine entry with mouse exits
// and a fill character.
#include "charts/chart_cell_editor.h"

#include <algorithm>
#include <string>

#include "ui/field_editor.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {
// Edits one number in place by looping over keys and mouse events: MoneyEntry holds the digits
// typed so far, its picture is redrawn before each wait, and its HandleKey decides whether a key
// ends the edit. Every exit passes through the same last step, so Escape too hands back the amount
// as typed.
void ChartCellEditor(uint16_t allowedExits, int width, int decimals, Currency maximum,
                     Currency minimum, Currency& value, int row, int column, int16_t& exitCode,
                     int editForeground, int editBackground, int normalForeground,
                     int normalBackground, int fillCharacter, Currency& result, CellClick& click) {
  MoneyEntry entry(width, decimals, value);
  const char fill = static_cast<char>(fillCharacter);
  const int editAttribute = MakeAttribute(editForeground, editBackground);
  // The cursor sits on the last digit, where typing enters: a cell 2 wide at column 77 puts it on
  // column 78.
  const int cursorColumn = std::min(column + std::max(width, 1) - 1, 80);

  WindowRecord events;
  for (;;) {
    WriteText(entry.Picture(fill), row, column, editAttribute);
    SetCursor(row, cursorColumn, true, 7, 7);
    std::string key;
    WaitKeyOrMouse(events, key);
    SetCursor(row, cursorColumn, false, 7, 7);

    if (events.leftButton != 0) {
      click = {events.character, events.scanCode};  // row, column of the press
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

    const int16_t code = entry.HandleKey(key, allowedExits, minimum, maximum);
    // Without an exit code the edit goes on, and the next pass redraws the cell.
    if (code != exit_code::kNone) {
      exitCode = code;
      break;
    }
  }

  value = entry.Value();
  result = value;
  WriteText(entry.Picture(fill), row, column, MakeAttribute(normalForeground, normalBackground));
}

}  // namespace shiptab

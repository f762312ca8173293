// The chart cell editor shared by the zone chart screens and the rate chart
// screen: one numeric cell edited in place, adding-machine style as
// EditMoney does, but reading the mouse as well (a left click leaves the
// cell so the screen can move to the cell clicked; a right click is Escape)
// and filling the empty left part of the cell with a chosen character
// ("005"). Draws only its cell and the hardware cursor; relies on the
// toolkit's input and screen primitives and on MoneyEntry of
// ui/field_editor.h.
#pragma once

#include <cstdint>

#include "records/field_types.h"

namespace shiptab {

// Where a left button press ended ChartCellEditor with exit code 0
// (1-based screen row and column).
struct CellClick {
  int row = 0;
  int column = 0;
};

// Edits `value` in a cell `width` characters wide at (row, column) with
// `decimals` decimals, as EditMoney does (digits enter from the right, "."
// makes the digits so far the whole part, "-" flips the sign, Backspace,
// Del and Left drop the last digit, Alt+R gives the entry value back, Alt+D
// and F7 (unless an exit key) give zero), with these differences:
//  - the empty left positions of the cell show `fillCharacter` (a code page
//    437 code), while editing and afterwards;
//  - a left button press ends it at once with `exitCode` 0 and the value as
//    it stands, without the range check; the cell clicked is found from
//    `click` (the editor waits for the button's release);
//  - a right button press acts as Escape: exit code 7 when Escape is in
//    `allowedExits`, otherwise it is ignored.
// A key whose flag is in `allowedExits` ends it with that key's exit code;
// only Enter (5) is held to minimum <= value <= maximum (refused with a
// beep, editing goes on), so other exits keep an out-of-range value.
// On return `value` and `result` hold the amount and the cell is shown once
// in the normal colours.
void ChartCellEditor(uint16_t allowedExits, int width, int decimals, Currency maximum,
                     Currency minimum, Currency& value, int row, int column, int16_t& exitCode,
                     int editForeground, int editBackground, int normalForeground,
                     int normalBackground, int fillCharacter, Currency& result, CellClick& click);

}  // namespace shiptab

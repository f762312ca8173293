// The main loop's dispatch: one table row per function key and per menu
// item, each with its conditions (needs an entry, log only, history file
// exists) and the screen or report that carries it out. A row without an
// operation does nothing. Relies on the program state; the operations touch
// what their screens and reports touch.
#pragma once

#include <cstdint>
#include <span>

namespace shiptab {

struct ProgramState;

// Conditions of a dispatch row; a row whose conditions do not hold does nothing.
namespace condition {
constexpr unsigned kNone = 0;
constexpr unsigned kNeedsEntry = 1;     // there is a current entry
constexpr unsigned kLogOnly = 2;        // history mode is off
constexpr unsigned kHistoryExists = 4;  // "upshist.dat" exists
}  // namespace condition

using MenuAction = void (*)(ProgramState& state);

// A row of the dispatch table: a function key (scanCode not 0) or a menu
// item (menu, item).
struct DispatchRow {
  uint8_t scanCode;
  int16_t menu;
  int16_t item;
  unsigned conditions;
  MenuAction action;  // null: not available yet
};

// The whole table, function keys first.
std::span<const DispatchRow> DispatchTable();

// True when every condition of `conditions` holds now.
bool ConditionsHold(ProgramState& state, unsigned conditions);

// Dispatches what the menu bar returned: the function keys F1, F5, F6 (and
// F8 as Functions, Enter New Entry) by `scanCode` when `character` is 0,
// otherwise the chosen item (menu, item); item 0 (no pull-down open) does
// nothing. Returns true when a row was found and its conditions held and
// it has an operation (which has then run).
bool Dispatch(ProgramState& state, int16_t scanCode, int16_t character, int16_t menu, int16_t item);

}  // namespace shiptab

// The keys both zone chart screens share: moving the cell cursor with Up,
// Down and Enter, and the chart commands F8 (blank the file), F9 (print),
// F10 (save) and Escape (leave, asking to save a changed chart). Touches the
// screen only through the small dialogs; the file work and the printout are
// the calling screen's, handed in as actions.
#pragma once

#include <cstdint>
#include <functional>

namespace shiptab {

// Moves the cursor (record 1..recordCount, field 1..fieldCount) for Up (the
// record before, wrapping from 1 to recordCount), Down (the next record,
// wrapping to 1) and Enter (the next field; from the last field as Down).
// Up and Down, and Enter from the last field, go to field 1. Returns false,
// leaving the cursor as it is, for any other exit code.
bool MoveZoneChartCursor(int16_t exitCode, int recordCount, int fieldCount, int& record,
                         int& field);

// What the chart commands do to the calling screen's chart.
struct ZoneChartActions {
  std::function<void()> writeAllRows;    // the table to the file
  std::function<void()> writeBlankRows;  // zero records to the file
  std::function<void()> readAllRows;     // the file back into the table
  std::function<void()> print;           // the printed chart
};

// Carries out a chart command: F8 asks "Initalize chart" and on Y writes
// the blank rows (table and screen keep the chart); F9 prints; F10 writes
// the rows, clears `changed` and shows "- INFORMATION HAS BEEN SAVED -";
// Escape, when `changed`, asks "You have made a change! Save before
// exiting" and on Y writes the rows, on N reads them back. Returns true for
// Escape (the screen is to end), false for every other exit code, which
// does nothing.
bool HandleZoneChartCommand(int16_t exitCode, bool& changed, const ZoneChartActions& actions);

}  // namespace shiptab

// The rate chart screen (Charts, Rate Chart): the 70 charges of one zone's
// record of "upsrates.dat" shown in five columns and edited cell by cell in
// the shared rate buffer of the program state, zone after zone in the
// screen's zone order; saved with F10 or when the operator agrees on
// leaving a changed zone, cleared with F8, printed with F9. Touches the
// screen, the rate buffer and "upsrates.dat" of the program state, and the
// printer; relies on the chart cell editor, the small dialogs and the
// run-time error handler.
#pragma once

#include <array>

#include "desk_services/program_state.h"
#include "terminal/console.h"

namespace shiptab {

// The zones that have rate charts, in the order PgUp, PgDn, F5 and F6 step
// through them.
constexpr std::array<int, 29> kRateChartZones = {2,  3,  4,  5,  6,  7,  8,  12, 14, 15,
                                                 16, 22, 24, 25, 26, 32, 33, 34, 35, 36,
                                                 37, 38, 51, 52, 53, 54, 87, 88, 89};

// Where weight `weight` (1..70) sits on the screen: the row of its label
// and charge (5..19) and the first column of its charge (5, 18, 31, 44, 57).
struct RateCellPosition {
  int row = 0;
  int column = 0;
};
RateCellPosition RateCellOf(int weight);

// The weight whose charge cell covers (row, column), or 0 when none does:
// rows 5..19, columns 5..10, 18..23, 31..36, 44..49, and 57..62 on rows
// 5..14 only.
int RateCellWeightAt(int row, int column);

// The stored form of the rate chart screen: "ZONE", "UPS RATE CHART" and
// "DELIVERIES" on row 1, the lines of rows 3 and 21, the weight labels
// 1..70 and the key help of rows 22 to 25.
ScreenBuffer RateChartFormImage();

// Runs the rate chart screen until the operator leaves it with Escape.
// Starts on zone 2, weight 1, with record 2 read into state.rateRecord.
// Before a cell is edited a stored charge above 999.99 or below 0 becomes 0
// in memory (without marking the zone changed); the cell is then edited
// with the chart cell editor (0..999 on Enter) and a different result marks
// the zone changed. Leaving a changed zone's cell by Escape, PgUp, F5, PgDn
// or F6 asks "You have made a change! Save before exiting": Y writes the
// record, N keeps the mark (another zone's record then replaces the
// changes). Up and Down (or Enter) move between weights, wrapping from 70
// to 1 and back; PgDn / F6 and PgUp / F5 show the next or previous zone
// (nothing beyond 89 or before 2) at the same weight; a left click on a
// charge moves to that weight; F8 asks "Zero All Fields" and on Y zeroes
// the 70 charges in memory only; F9 prints every chart from the file; F10
// writes the record and shows "- INFORMATION HAS BEEN SAVED -". On return
// state.rateRecord holds the record of the zone last shown, with any change
// that was not saved. File failures go to the run-time error handler, which
// retries the read or write.
void EditRateChart(ProgramState& state);

}  // namespace shiptab

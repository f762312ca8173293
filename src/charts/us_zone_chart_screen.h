// The US zone chart screen (Charts, US Zone Chart): the 192 rows of the US
// chart shown 96 to a page and edited cell by cell in the ZoneTable of the
// program state, saved to "upszone.dat" with F10 or on leaving, printed
// with F9, blanked on disk with F8. Also the stored form both zone chart
// screens are drawn on. Touches the screen, the zone table and
// "upszone.dat" of the program state, and the printer; relies on the chart
// cell editor, EditMoney, the zone chart keys (charts/zone_chart_keys.h)
// and the run-time error handler.
#pragma once

#include <initializer_list>

#include "desk_services/program_state.h"
#include "terminal/console.h"

namespace shiptab {

// The stored form of a zone chart screen: blanks in 7 on 0; column 1 a
// vertical line (4 on 0) carrying "UPS", "ZONE" and "CHART" downwards in
// rows 5-7, 9-12 and 14-18 (2 on 0); row 25 a line from a corner at
// column 1 with "ESCape to Quit", "F10 to Save" and "F9 to Print" written
// into it from column 22 (key names 14, words 2 and 10 on 0); and a yellow
// "-" (14 on 0) in rows 1-24 of each of `dashColumns`.
ScreenBuffer ZoneChartFormImage(std::initializer_list<int> dashColumns);

// Runs the US zone chart screen until the operator leaves it with Escape.
// The cursor starts on record 1, low prefix. Prefix cells (0..999, shown
// with leading zeros) are edited with the chart cell editor, zone cells
// (0..99) with EditMoney; every changed value goes straight into
// state.zoneTable and marks the chart changed. Up and Down move between
// records (wrapping within the page), Enter to the next cell, PgUp and PgDn
// between the pages of records 1-96 and 97-192, a left click on a cell to
// that cell. F8 asks "Initalize chart" and on Y writes 192 zero records to
// "upszone.dat" (table and screen keep the chart); F9 prints the chart;
// F10 writes the 192 rows and shows "- INFORMATION HAS BEEN SAVED -".
// Escape on a changed chart asks "You have made a change! Save before
// exiting": Y writes the rows, N reads them back from the file. A file
// failure goes to the run-time error handler, which retries the record.
void EditUsZoneChart(ProgramState& state);

}  // namespace shiptab

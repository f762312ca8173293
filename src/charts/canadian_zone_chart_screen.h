// The Canadian zone chart screen (Charts, Canadian Zone Ground Chart): all
// 168 rows of the Canadian chart on one screen, edited cell by cell in the
// CanadianZoneTable of the program state, saved to "upsczone.dat" with F10
// or on leaving, printed with F9, blanked on disk with F8. Touches the
// screen, the Canadian zone table and "upsczone.dat" of the program state,
// and the printer; relies on the stored form of the US screen, EditText,
// the chart cell editor, the zone chart keys (charts/zone_chart_keys.h) and
// the run-time error handler.
#pragma once

#include "desk_services/program_state.h"

namespace shiptab {

// Runs the Canadian zone chart screen until the operator leaves it with
// Escape. The cursor starts on record 1, low prefix. The prefixes (three
// characters, upper-cased, stored blank-padded; the high prefix into its
// four-character field) are edited with EditText, the zone (0..89) with the
// chart cell editor; every changed value goes straight into
// state.canadianZoneTable and marks the chart changed (a cell never
// written, holding zero bytes, counts as blank: leaving it blank changes
// nothing). Up and Down move between records, wrapping from 168 to 1 and
// back; Enter to the next cell; a left click on a cell (from the zone cell,
// whose editor reads the mouse) to that cell. F8 asks "Initalize chart" and
// on Y writes 168 zero records to "upsczone.dat" (table and screen keep the
// chart); F9 prints the chart; F10 writes the 168 rows and shows
// "- INFORMATION HAS BEEN SAVED -". Escape on a changed chart asks "You
// have made a change! Save before exiting": Y writes the rows, N reads them
// back from the file. A file failure goes to the run-time error handler,
// which retries the record.
void EditCanadianZoneChart(ProgramState& state);

}  // namespace shiptab

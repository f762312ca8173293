// The printed rate charts (F9 on the rate chart screen): four sections,
// Ground (with the residential and 3 Day Select columns), GroundTrac, Air
// (2nd Day Air and Next Day Air with their letter rates) and Canada, each
// with its heading again after weight 45. Reads the rate records from
// "upsrates.dat" into buffers of its own (never the shared rate buffer, so
// a record being edited is left as it was), the settings and the shipper
// number of the program state; writes through the printer channel, whose
// requests go through the run-time error handler, and reads the keyboard
// between lines for an Escape that ends a section.
#pragma once

#include "desk_services/program_state.h"

namespace shiptab {

// Prints every rate chart: line width 133, compressed pitch for the
// printer type, then the four sections, then normal pitch and a form feed.
// Each section prints its heading, one line per weight 1..70 (a form feed
// and the heading again after weight 45) and its closing lines; a key
// waiting after a weight line is taken, and Escape ends that section (its
// closing lines are still printed, and the next section follows). Charges
// come from the file as saved; a zone beyond the end of the file prints
// 0.00. Text fields never written print as blanks. A failing read of the
// rate file goes to the run-time error handler, which retries it.
void PrintRateCharts(ProgramState& state);

}  // namespace shiptab

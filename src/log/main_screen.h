// The main screen of the shipping log: its fixed image (MainScreenImage:
// labels, the help box and the charges summary box, cell for cell), the
// current entry's values written onto it (ShowCurrentEntry) and the six
// amounts of the charges summary (ShowChargeSummary). The entry form draws
// its own image and uses the same value positions and routines. Touches the
// active console's screen only; relies on the program state, the charges of
// desk/charges.h (which may read "upsrates.dat") and the mask formatting of
// desk/mask_format.h.
#pragma once

#include "terminal/console.h"

namespace shiptab {

struct ProgramState;

// The full 80 x 25 main screen image: every cell not part of a label or a
// box is a blank in attribute 14 on 0.
const ScreenBuffer& MainScreenImage();

// Copies MainScreenImage onto the whole screen (row 1, column 1).
void ShowMainScreenImage();

// Writes the current entry's fields at their value positions in 7 on 0
// (text at full field length, zero bytes as blanks; flags "Y"/"N"; zone and
// weight right-aligned in 4 columns, weight 99 as " LTR"; declared value and
// COD as "####.##"; pickup record and ship date only in history mode), then
// the charges summary, then the current index name and the history state
// ("ON " / "OFF") in 4 on 0. While the entry form is open (state.entryFormOpen)
// it stops after the summary: the form's image uses those two places.
// Throws PlatformFailure when the rate file cannot be read.
void ShowCurrentEntry(ProgramState& state);

// Writes the six amounts of the current entry (freight, insurance, COD,
// call tag, Gnd Trac, total) in "####.##" and 7 on 0.
// Throws PlatformFailure when the rate file cannot be read.
void ShowChargeSummary(ProgramState& state);

// A pickup record number as the main screen shows it: digits 1 to 3, a blank,
// digits 4 to 6, a blank and the last two digits of the number without its
// sign (12345678 is "123 456 78", 1234567 is "123 456 67"), blank-padded to
// 10 columns.
std::string FormatPickupRecord(int32_t pickupRecord);

}  // namespace shiptab

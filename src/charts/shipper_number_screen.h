// The shipper number screen (DataBases, Enter Shipper Number): the UPS
// shipper number of the program state ("$$ $$$-$$$", a US state code
// first), written as record 1 of "upsno.dat". Touches the screen, the
// settings and shipper number of the program state, "upsshipr.dat" (read
// only) and "upsno.dat"; relies on the settings screen frame and field loop
// of charts/additional_charges_screen.h, the masked field editor and the
// state code check.
#pragma once

#include "desk_services/program_state.h"

namespace shiptab {

// Writes `number` as record 1 of "upsno.dat", creating the file when it is
// missing, and closes it again. A failure goes to the run-time error
// handler, which retries.
void WriteShipperNumberFile(ProgramState& state, const ShipperNumber& number);

// Runs the "SETUP SHIPPER NUMBER" screen until the operator leaves it with
// Escape. Reads record 1 of "upsshipr.dat" into state.settings first, then
// edits state.shipperNumber with the mask "$$ $$$-$$$" in upper case. After
// each edit the first two characters must be a US state code: otherwise
// the screen beeps, the number goes back to what it was before that edit,
// and the key that left the field acts on that value. F10 writes
// "upsno.dat" (no message). Escape on a changed number asks "You have made
// a change! Save before exiting": Y writes "upsno.dat", N gives the number
// back the value it had when the screen was entered, or the one last
// written by F10 on this visit, so memory and "upsno.dat" agree.
void EditShipperNumber(ProgramState& state);

}  // namespace shiptab

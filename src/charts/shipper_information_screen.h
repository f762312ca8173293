// The shipper information screen (DataBases, Shipper Information): the
// shipper's name, address, city/state/ZIP and the origin ZIP range of the
// zone charts, edited in the settings of the program state and written
// back as record 1 of "upsshipr.dat". Touches the screen, the settings and
// "upsshipr.dat"; relies on the settings screen frame and field loop of
// charts/additional_charges_screen.h and on the field editors.
#pragma once

#include "desk_services/program_state.h"

namespace shiptab {

// Runs the "SETUP FOR SHIPPER INFORMATION" screen until the operator
// leaves it with Escape. Reads record 1 of "upsshipr.dat" into
// state.settings first; edits shipperName, shipperAddress and
// shipperCityStateZip (40 characters, upper case) and originZipLow and
// originZipHigh (mask "999-99") in turn, wrapping. A field is stored back
// only when its text changed (bytes never written stay zero when the
// operator passes over them). F10 writes record 1 and shows
// "- INFORMATION HAS BEEN SAVED -"; Escape on a changed screen asks
// "You have made a change! Save before exiting" (Y writes record 1). On
// leaving, record 1 is read again, so changes not saved are discarded.
// File failures go to the run-time error handler, which retries them.
void EditShipperInformation(ProgramState& state);

}  // namespace shiptab

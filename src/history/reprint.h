// The reprint of a prior manifest: the Print menu's "Reprint Prior Manifest",
// in log and in history mode. Asks for a pickup record number, copies that
// pickup's entries from the history "upshist.dat" into the work file
// "upstemp.dat" (created afresh and deleted afterwards) and prints one
// manifest from it with the stored shipping date. Touches the history, the
// work file, the program state's current file and entry, the screen and the
// printer.
#pragma once

#include <cstdint>
#include <string>

namespace shiptab {

struct ProgramState;

// The number the operator typed: blanks anywhere are ignored, an optional
// sign and the digits that follow it are read; text that does not start with
// a number gives 0. Held as a 32-bit signed number.
int32_t TypedNumber(const std::string& text);

// "REPRINT PRIOR PICKUP RECORD": an input field of 8 characters. A blank
// field, or no "upshist.dat", returns at once. Otherwise the history is made
// the current file and the pickup is looked up by key 3; an unknown number
// shows "The PICKUP RECORD that you entered / could not be located.  Please
// check / the number and try again!". A known one is copied into a new
// "upstemp.dat", printed once by PrintManifest (as "upstemp.dat"), and the
// work file is closed and deleted. Afterwards, in history mode, the history
// is current again at its first entry; in log mode ReopenDataFiles brings
// the log back.
void ReprintPriorManifest(ProgramState& state);

}  // namespace shiptab

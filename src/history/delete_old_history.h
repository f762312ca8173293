// The deletion of old history: every entry of "upshist.dat" shipped before a
// date the operator gives. Touches the history through the keyword layer and
// the screen.
#pragma once

namespace shiptab {

struct ProgramState;

// "DELETE SHIPPING HISTORY": asks for a date (an empty "MM-DD-YYYY" field)
// and deletes, in shipping-date order, every history entry whose SHIPDATE is
// below that date's day number; entries shipped on the date or later stay,
// entries with SHIPDATE 0 go with any valid date. An empty or invalid date
// deletes nothing. Nothing asks for confirmation. Opens and closes
// "upshist.dat"; the caller rebuilds the set of files afterwards.
void DeleteOldHistory();

// The History menu's "Delete Old History" (offered only while "upshist.dat"
// exists): closes the chart and settings files, DeleteOldHistory, then
// ReopenDataFiles, which leaves the log current.
void DeleteOldHistoryFromMenu(ProgramState& state);

}  // namespace shiptab

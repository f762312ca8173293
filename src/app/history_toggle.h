// History Toggle ON/OFF: switches the current file between the log and the
// shipping history "upshist.dat". Touches both keyed files through the
// keyword layer and the program state.
#pragma once

namespace shiptab {

struct ProgramState;

// In history mode: back to the log (ReopenDataFiles). Otherwise, when
// "upshist.dat" exists: the log is closed and the history opened, and its
// first entry by key 0 becomes the current entry in history mode. When the
// history cannot be opened or holds no entry, the warning box "History
// entries are not available." is shown, the log is opened again as the
// current file and the current entry stays as it was. No history file:
// nothing happens.
void ToggleHistory(ProgramState& state);

}  // namespace shiptab

// The main loop of the shipping log: the main screen with the current entry,
// the menu bar over it, and the dispatch of what the operator chose. Relies
// on the menu definition, the dispatch table and the program state.
#pragma once

namespace shiptab {

struct ProgramState;

// Runs until the operator quits: each round shows the main screen image and
// the current entry, lays the menu settings on the menu bar's record, runs
// the menu bar, hides the cursor and dispatches the result (F8 as Functions,
// Enter New Entry; the right button's cancel does nothing). A run-time
// failure escaping an action is reported (the operator continues with the
// next round or ends the program). Leaves only by ProgramExit (Quit to DOS,
// or the end chosen after a failure); a script console that runs dry ends it
// with ScriptExhausted.
[[noreturn]] void RunMainLoop(ProgramState& state);

// One round of the main loop, as RunMainLoop does it (tests and benchmarks).
void RunMainLoopRound(ProgramState& state);

}  // namespace shiptab

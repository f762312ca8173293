// The orderly end of the main program ("Quit to DOS"). Touches every open
// file (keyed files through the keyword layer, the chart files of the
// program state) and the record manager.
#pragma once

namespace shiptab {

struct ProgramState;

// Clears the screen, closes every keyed file and every other file, unloads
// the record manager unless "/BT" was on the command line, and ends the
// program by throwing ProgramExit(0).
[[noreturn]] void QuitToDos(ProgramState& state);

}  // namespace shiptab

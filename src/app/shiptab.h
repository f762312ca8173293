// The main program as a function: start-up, the main loop and the exit, on
// whatever console is active. The program's main installs the terminal
// console and calls it; whole-program tests install a script console and a
// record manager of their own and call it the same way.
#pragma once

#include <string>
#include <vector>

namespace shiptab {

struct ProgramState;

// Runs the shipping log with the command-line `arguments` (after the program
// name) and returns its exit code: 0 after Quit to DOS, kNoRecordManagerExitCode
// when no record manager answered at start-up, kRuntimeFailureExitCode when
// the operator ended the program after a run-time failure. Throws
// ConsoleUnavailable when no console is active; a script console that runs
// dry ends the run with ScriptExhausted. Holds the data directory's lock
// (desk/desk_lock.h) shared for the whole run.
int RunShiptab(const std::vector<std::string>& arguments);

// The same on a state the caller keeps (tests look at it afterwards); the
// run starts by resetting it.
int RunShiptab(ProgramState& state, const std::vector<std::string>& arguments);

}  // namespace shiptab

// The start-up of the main program, in its fixed order: the user-interface
// set-up, the index tables, the run-time error handling, the log and the
// customer file, the zone charts, the shipper number, the rate file and the
// shipper settings. Touches the data files of the current directory and the
// record manager; relies on the program state.
#pragma once

#include <string>
#include <vector>

namespace shiptab {

struct ProgramState;

// The exit code of a program whose data directory's lock cannot be taken.
constexpr int kUnusableDeskLockExitCode = 1;

// True when the command line, taken in upper case, holds "/BT" anywhere.
bool CommandLineKeepsRecordManager(const std::vector<std::string>& arguments);

// Runs start-up steps 1 to 10 on the active console and leaves the program
// state ready for the main loop. `arguments` are the command-line arguments
// after the program name. Throws ConsoleUnavailable when no console is
// active, ProgramExit when the record manager is not loaded (after its
// warning), when the run's lock (state.deskLock, if any) cannot be taken
// (after a box naming the lock file; it is taken only once a record manager
// answers), or when the operator ends the program after a failure reading or
// creating a chart file.
void StartUp(ProgramState& state, const std::vector<std::string>& arguments);

}  // namespace shiptab

// Starting the record manager for an installed shiptab or shiptab-data:
// when nothing listens on the record manager's socket at start-up, the
// `recmgr` that lies beside the running program (/proc/self/exe) is
// started, as the launcher shiptab.sh does, and the program waits until it
// has gone to the background (its socket listens by then). Set
// SHIPTAB_NO_AUTOSTART to any non-empty value to leave that to the caller. A socket a service manager
// listens on (recmgr.socket) answers, so nothing is started then. Touches
// the socket (one connection attempt) and starts one process; relies on
// records/socket_path.h for the socket.
#pragma once

#include <string>

namespace shiptab {

// True when something accepts connections on the Unix socket `socketPath`
// (a record manager, or a service manager holding its socket).
bool SomethingListensOn(const std::string& socketPath);

// The `recmgr` program in the directory of the running program, or an
// empty string when there is none that can be run.
std::string RecordManagerBesideThisProgram();

// When SHIPTAB_NO_AUTOSTART is unset or empty and nothing listens on
// RecordManagerSocketPath(), runs RecordManagerBesideThisProgram() with no
// argument (it returns once it serves in the background) and waits for it
// at most 10 seconds. Its messages on standard error reach the terminal;
// its standard output is discarded. Returns true when it was started and
// ended with status 0; false when nothing was started or it failed (the
// start-up then shows its warning as without a record manager).
bool StartRecordManagerWhenNoneListens();

}  // namespace shiptab

// Where the record manager's socket lives, for the server that listens on it
// and the clients that connect to it. Reads the environment; creates and
// checks the socket's directory only when asked to (the server).
#pragma once

#include <string>

namespace shiptab {

// The socket path: $SHIPTAB_RECMGR_SOCKET when set and not empty, else
// $XDG_RUNTIME_DIR/shiptab/recmgr.sock when XDG_RUNTIME_DIR is set and not
// empty, else /tmp/shiptab-<uid>/recmgr.sock. Touches no file.
std::string RecordManagerSocketPath();

// Makes sure the directory of `socketPath` exists: a missing directory is
// created with mode 0700. The default directories (those of the XDG and
// /tmp choices above, not one named by SHIPTAB_RECMGR_SOCKET) must moreover
// be real directories owned by this user with no access for others, so that
// nobody else can place a socket there. Returns false with `error` set when
// the directory cannot be made or fails those checks.
bool PrepareSocketDirectory(const std::string& socketPath, std::string& error);

}  // namespace shiptab

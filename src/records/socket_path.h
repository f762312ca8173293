// Where the record manager's socket lives, and who may stand behind it:
// the path (from the environment), the directory checks the server makes
// before it listens and the client makes before it connects, and the check
// of the process at the other end of a connection (SO_PEERCRED). Reads the
// environment and the file system; creates a directory only when the server
// asks for it.
//
// Trust: a socket is trusted when its directory is a real directory (not a
// link) that nobody but its owner can write into, and its owner is this
// user, root, or the user named by SHIPTAB_RECMGR_OWNER (a user name or
// uid: the owner of a shared record manager that runs under a user of its
// own; by default the system user "shiptab" of the Debian package). A
// shared record manager's directory has the setgid bit and mode 2750: its
// group (the desks) may enter it, not write into it. The listening process
// must then be of this user, root, or the directory's owner.
#pragma once

#include <sys/types.h>

#include <string>

namespace shiptab {

// The socket path: $SHIPTAB_RECMGR_SOCKET when set and not empty, else
// $XDG_RUNTIME_DIR/shiptab/recmgr.sock when XDG_RUNTIME_DIR is set and not
// empty, else /tmp/shiptab-<uid>/recmgr.sock. Touches no file.
std::string RecordManagerSocketPath();

// The user a shared record manager runs as, made by the Debian package;
// trusted as a socket's owner like SHIPTAB_RECMGR_OWNER.
inline constexpr const char* kRecordManagerUser = "shiptab";

// The default socket of a shared record manager (recmgr --shared).
inline constexpr const char* kSharedSocketPath = "/run/shiptab/recmgr.sock";

// The directory part of a socket path ("." when it has none).
std::string SocketDirectoryOf(const std::string& socketPath);

// For a per-user server: makes sure the directory of `socketPath` exists (a
// missing one is created with mode 0700) and is a real directory owned by
// this user with no access for others, so that nobody else can place a
// socket there. The same holds for the default directories and for one
// named by SHIPTAB_RECMGR_SOCKET. Returns false with `error` set when the
// directory cannot be made or fails those checks.
bool PrepareSocketDirectory(const std::string& socketPath, std::string& error);

// For a shared server: the directory of `socketPath` is created when
// missing, must be a real directory owned by this user, and is given the
// group `group` and mode 2750: members reach the socket, and nobody but the
// record manager's user can rename, remove or replace it. Returns false
// with `error` set otherwise.
bool PrepareSharedSocketDirectory(const std::string& socketPath, gid_t group, std::string& error);

// For root, before a shared server becomes `owner`: the directory of
// `socketPath` (made when missing; a real directory of root or `owner`),
// its lock file and a socket left there are handed to `owner` and `group`,
// the directory at mode 2750. Returns false with `error` set otherwise.
bool HandSharedSocketDirectory(const std::string& socketPath, uid_t owner, gid_t group, std::string& error);

// For a client, before it connects: checks the directory of `socketPath`
// and the socket (see Trust above). On success `owner` is the directory's
// owner; on failure `reason` is one line for the operator.
bool CheckSocketForClient(const std::string& socketPath, uid_t& owner, std::string& reason);

// For a client, once connected on `fd`: the listening process is of this
// user, root, or `owner`. On failure `reason` is one line for the operator.
bool CheckServerPeer(int fd, uid_t owner, std::string& reason);

}  // namespace shiptab

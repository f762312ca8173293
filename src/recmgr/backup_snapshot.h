// What the record manager's backup operations need of the file system: the
// checks on a directory a client names for a snapshot, the copy of a plain
// file between two open directories, and the path through which SQLite
// reaches a file of an open directory. Touches only the directories given.
//
// Trust: the record manager writes a snapshot only into a directory that the
// asking user owns, that nobody else may write (its group may, in the shared
// mode, where the record manager's own user belongs to the group) and that
// is empty; it is opened without following a symbolic link and every file
// is made inside the open directory (never by a path looked up again), so a
// client cannot send the record manager's writes anywhere it could not
// write itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace shiptab {
namespace recmgr {

// Opens the directory at the absolute `path` for a snapshot of user `peer`
// (see above); `mustBeEmpty` for a destination. Returns the descriptor.
Result<int> OpenClientDirectory(const std::string& path, uid_t peer, bool mustBeEmpty);

// Copies the regular file `name` of the directory `fromFd` into a new file
// of the same name in `intoFd`, with the source's permission bits (0660 at
// most), and syncs it. kNotFound when there is no such file.
Result<uint64_t> CopyPlainFile(int fromFd, int intoFd, const std::string& name);

// A path by which a library that opens files by name (SQLite) reaches
// `name` inside the open directory `dirFd`, whatever happens to the
// directory's own path meanwhile.
std::string PathInOpenDirectory(int dirFd, const std::string& name);

// Syncs the file `name` of `dirFd`, gives it `mode`, and returns its size;
// refuses anything but a regular file with one link.
Result<uint64_t> SyncWrittenFile(int dirFd, const std::string& name, mode_t mode);

}  // namespace recmgr
}  // namespace shiptab

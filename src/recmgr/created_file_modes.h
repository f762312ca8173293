// The permission bits of the keyed files the record manager creates: 0600
// for a per-user record manager, 0660 for a shared one (never readable by
// the world), whatever the process's umask. SQLite makes the files; this
// wraps its default file system layer ("VFS") so that a database file it
// newly creates gets exactly that mode. SQLite gives the side files
// (journal, write-ahead log, shared memory) the mode of their database
// file, so they follow. Process-wide; touches only files SQLite creates.
#pragma once

#include <sys/types.h>

namespace shiptab {
namespace recmgr {

// Makes `mode` the mode of every database file SQLite creates from now on
// in this process. Installs the wrapping layer as SQLite's default on the
// first call. Returns false when SQLite refused it (files then keep
// SQLite's own mode, limited by the umask).
bool SetCreatedFileMode(mode_t mode);

}  // namespace recmgr
}  // namespace shiptab

// Every file the record manager touches by name goes through here: the
// keyed files and their side files (SQLite's -journal, -wal and -shm, the
// record manager's own -txn journals and the placeholders of the
// PostgreSQL back end). While a server runs, its thread has served
// directories (served_directories.h), and each call below resolves the
// name beneath them; without any (the in-process engine of tests and
// tools) the calls are the plain system calls.
//
// SQLite opens its files by name, so its default file system layer (the
// "unix" VFS) is wrapped: its open, stat, access and unlink calls are
// replaced by the confined ones, and full path names are taken as given
// instead of through symbolic links. SQLite's own opens of side files thus
// cannot leave the served directories either. A file the confined open
// creates gets the served directories' mode (0600, or 0660 in the shared
// mode), whatever the umask; SQLite gives side files the mode of their
// database file. Relies on SQLite's documented xSetSystemCall interface.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "recmgr/served_directories.h"

namespace shiptab {
namespace recmgr {

// Makes `served` this thread's served directories while the scope lives
// (nullptr: none), and puts the wrapped VFS in place on first use.
class ConfinedFilesScope {
 public:
  explicit ConfinedFilesScope(const ServedDirectories* served);
  ~ConfinedFilesScope();
  ConfinedFilesScope(const ConfinedFilesScope&) = delete;
  ConfinedFilesScope& operator=(const ConfinedFilesScope&) = delete;

 private:
  const ServedDirectories* previous_;
};

// Installs the wrapped VFS as SQLite's default (once); false when SQLite
// refused it, in which case nothing can be served confined.
bool InstallConfinedVfs();

// This thread's served directories, or nullptr.
const ServedDirectories* CurrentServedDirectories();

// open(2), stat(2) (never following the last part when confined),
// unlink(2), rename(2) and access(2) beneath this thread's served
// directories; -1 with errno set when refused.
int ConfinedOpen(const std::string& path, int flags, mode_t mode = 0);
int ConfinedStat(const std::string& path, struct stat& st);
int ConfinedUnlink(const std::string& path);
int ConfinedRename(const std::string& from, const std::string& to);
int ConfinedAccess(const std::string& path, int mode);
// Makes the entries of directory `dir` durable (fsync); false with `error`
// set when it cannot be opened or synced.
bool ConfinedSyncDirectory(const std::string& dir, std::string& error);

}  // namespace recmgr
}  // namespace shiptab

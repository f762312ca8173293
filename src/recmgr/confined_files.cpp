// The thread's served directories, the confined calls, and the wrapped
// SQLite VFS whose system calls are those (confined_files.h).
#include "recmgr/confined_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/side_files.h"
#include "recmgr/keyed_file.h"

namespace shiptab {
namespace recmgr {
namespace {

// Routes file access by path through the directories the current thread may serve, or to the plain
// system calls when none are set. ConfinedFilesScope sets this thread's pointer and puts the
// earlier one back at its end. SQLite is reached by replacing system calls inside its "unix" VFS
// with the Gate functions, while the program's own code calls the Confined functions; both look at
// the same pointer. The replacement is made once per process, and the pointer decides at each call
// which way it goes.
thread_local const ServedDirectories* tServed = nullptr;

using OpenCall = int (*)(const char*, int, int);
using StatCall = int (*)(const char*, struct stat*);
using AccessCall = int (*)(const char*, int);
using UnlinkCall = int (*)(const char*);

// SQLite keeps a pointer to a registered VFS, so this object has to last as long as the process.
sqlite3_vfs gWrapper;
sqlite3_vfs* gBase = nullptr;
// The original calls, saved by Install before the gates go in: a gate on an unconfined thread
// calls straight through them.
OpenCall gPlainOpen = nullptr;
StatCall gPlainStat = nullptr;
AccessCall gPlainAccess = nullptr;
UnlinkCall gPlainUnlink = nullptr;

int GateOpen(const char* path, int flags, int mode) {
  // SQLite keeps descriptors 0-2 free by opening /dev/null on them.
  if (!tServed || std::strcmp(path, "/dev/null") == 0) return gPlainOpen(path, flags, mode);
  return tServed->Open(path, flags, static_cast<mode_t>(mode));
}

// What counts is the thread's state at the time of the call, not when the database was opened.
// SQLite opens and removes journals and logs later on, so the scope has to cover that work as
// well.
int GateStat(const char* path, struct stat* st) {
  return tServed ? tServed->Stat(path, *st) : gPlainStat(path, st);
}

int GateAccess(const char* path, int mode) {
  return tServed ? tServed->Access(path, mode) : gPlainAccess(path, mode);
}

int GateUnlink(const char* path) { return tServed ? tServed->Unlink(path) : gPlainUnlink(path); }

// Confined, a name is used as the client sent it (checked plain and
// absolute by the resolver), never through a symbolic link.
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  (void)vfs;
  // The base is passed its own object, not the wrapper that SQLite called with.
  if (!tServed) return gBase->xFullPathname(gBase, name, size, out);
  // The closing zero needs room too: with size 512, a name of 511 characters fits and one of 512
  // is refused.
  if (!name || name[0] != '/' || static_cast<int>(std::strlen(name)) >= size) return SQLITE_CANTOPEN;
  std::snprintf(out, static_cast<size_t>(size), "%s", name);
  return SQLITE_OK;
}

// This changes the base VFS itself, so connections that ask for "unix" by name pass the gates as
// well.
bool Replace(const char* name, sqlite3_syscall_ptr call) {
  return gBase->xSetSystemCall && gBase->xSetSystemCall(gBase, name, call) == SQLITE_OK;
}

bool Install() {
  KeepPageCachesSmall();  // before anything starts SQLite
  gBase = sqlite3_vfs_find("unix");
  if (!gBase || !gBase->xGetSystemCall) return false;
  gPlainOpen = reinterpret_cast<OpenCall>(gBase->xGetSystemCall(gBase, "open"));
  gPlainStat = reinterpret_cast<StatCall>(gBase->xGetSystemCall(gBase, "stat"));
  gPlainAccess = reinterpret_cast<AccessCall>(gBase->xGetSystemCall(gBase, "access"));
  gPlainUnlink = reinterpret_cast<UnlinkCall>(gBase->xGetSystemCall(gBase, "unlink"));
  // All four originals are checked before the first is replaced, so a missing one leaves SQLite's
  // calls as they were.
  if (!gPlainOpen || !gPlainStat || !gPlainAccess || !gPlainUnlink) return false;
  if (!Replace("open", reinterpret_cast<sqlite3_syscall_ptr>(GateOpen)) ||
      !Replace("stat", reinterpret_cast<sqlite3_syscall_ptr>(GateStat)) ||
      !Replace("access", reinterpret_cast<sqlite3_syscall_ptr>(GateAccess)) ||
      !Replace("unlink", reinterpret_cast<sqlite3_syscall_ptr>(GateUnlink))) {
    return false;
  }
  // The file objects are the base's; only naming differs.
  gWrapper = *gBase;
  gWrapper.zName = "shiptab-confined";
  gWrapper.xFullPathname = FullPathname;
  // The 1 makes this the default VFS, used by each later open that names none.
  return sqlite3_vfs_register(&gWrapper, 1) == SQLITE_OK;
}

}  // namespace

bool InstallConfinedVfs() {
  static std::once_flag once;
  static bool installed = false;
  // Threads arriving during the first call wait for it; later callers get the stored result
  // without a second attempt.
  std::call_once(once, [] { installed = Install(); });
  return installed;
}

// The pointer is borrowed, so served must outlive the scope. A null served lifts the confinement
// for the scope's duration.
ConfinedFilesScope::ConfinedFilesScope(const ServedDirectories* served) : previous_(tServed) {
  InstallConfinedVfs();
  tServed = served;
}

// Restoring the earlier value lets scopes nest. A scope must end on the thread where it began,
// innermost first.
ConfinedFilesScope::~ConfinedFilesScope() { tServed = previous_; }

const ServedDirectories* CurrentServedDirectories() { return tServed; }

int ConfinedOpen(const std::string& path, int flags, mode_t mode) {
  if (!tServed) return open(path.c_str(), flags | O_CLOEXEC, mode);
  return tServed->Open(path, flags, mode);
}

int ConfinedStat(const std::string& path, struct stat& st) {
  return tServed ? tServed->Stat(path, st) : stat(path.c_str(), &st);
}

int ConfinedUnlink(const std::string& path) { return tServed ? tServed->Unlink(path) : unlink(path.c_str()); }

int ConfinedRename(const std::string& from, const std::string& to) {
  return tServed ? tServed->Rename(from, to) : rename(from.c_str(), to.c_str());
}

int ConfinedAccess(const std::string& path, int mode) {
  return tServed ? tServed->Access(path, mode) : access(path.c_str(), mode);
}

bool ConfinedSyncDirectory(const std::string& dir, std::string& error) {
  // A failed open is not handled here: fd goes on as -1, and SyncOpenedDirectory's answer is the
  // result.
  const int fd = tServed ? tServed->Open(dir, O_RDONLY, 0) : open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return SyncOpenedDirectory(fd, dir, error);
}

}  // namespace recmgr
}  // namespace shiptab

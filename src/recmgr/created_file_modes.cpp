// A VFS that forwards everything to SQLite's default one and sets the mode
// of each main database file it creates.
#include "recmgr/created_file_modes.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace shiptab {
namespace recmgr {
namespace {

std::atomic<mode_t> gMode{0600};
sqlite3_vfs gWrapper;
sqlite3_vfs* gBase = nullptr;

int OpenWithMode(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  (void)vfs;
  struct stat before{};
  bool creates = name && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_CREATE) &&
                 lstat(name, &before) != 0;
  int result = gBase->xOpen(gBase, name, file, flags, outFlags);
  // Only a file this call made gets the mode; an existing file keeps its own.
  if (result == SQLITE_OK && creates) chmod(name, gMode.load());
  return result;
}

bool Install() {
  gBase = sqlite3_vfs_find(nullptr);
  if (!gBase) return false;
  gWrapper = *gBase;
  gWrapper.zName = "shiptab-modes";
  gWrapper.xOpen = OpenWithMode;
  // The file objects are the base's (same size, same methods, and the
  // base's own data); only opening differs.
  return sqlite3_vfs_register(&gWrapper, 1) == SQLITE_OK;
}

}  // namespace

bool SetCreatedFileMode(mode_t mode) {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] { installed = Install(); });
  gMode = mode & 0777;
  return installed;
}

}  // namespace recmgr
}  // namespace shiptab

// The directories whose files the record manager serves, and the resolver
// that reaches a file only beneath one of them. A shared record manager
// serves the data directories it was given (--data); a per-user one serves
// any directory reached from the root without a symbolic link (the desk's
// data directory comes from its getcwd, which never holds one).
//
// Every name is resolved beneath the descriptor of its served directory:
// the name must be absolute and plain (no ".", "..", empty or trailing
// part), its directories are walked with openat2(RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS) where the kernel has it, otherwise one O_NOFOLLOW
// component at a time, and the last part is used with O_NOFOLLOW or
// AT_SYMLINK_NOFOLLOW on that directory. Only regular files with no other
// name (one link) are opened or created; a directory may be opened read-only
// (to sync it), nothing else. So a symbolic link, a `..`, a FIFO, a device
// or a hard link planted among the files reaches nothing outside.
//
// The calls mirror open(2), stat(2), unlink(2), rename(2) and access(2):
// -1 with errno set when refused (EACCES outside every served directory,
// ELOOP through a link, EPERM for something that is not a regular file).
// Relies on Linux only; touches nothing but the names it is given.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace shiptab {
namespace recmgr {

class ServedDirectories {
 public:
  // The directories `paths` (each absolute, an existing directory; a link
  // in the path given is resolved once, here). Refused with the reason when
  // one is not.
  static Result<std::shared_ptr<ServedDirectories>> Open(const std::vector<std::string>& paths);
  // Every directory reached from "/" without a symbolic link.
  static std::shared_ptr<ServedDirectories> AnyRealDirectory();

  ~ServedDirectories();
  ServedDirectories(const ServedDirectories&) = delete;
  ServedDirectories& operator=(const ServedDirectories&) = delete;

  // The served directories as resolved (just "/" for AnyRealDirectory).
  std::vector<std::string> Paths() const;

  // A request's file name checked before anything is done with it: the
  // name is plain and beneath a served directory, reached without a link,
  // and names a regular file of one link or nothing yet. Refused with a
  // one-line reason otherwise.
  Status CheckName(const std::string& path) const;

  int Open(const std::string& path, int flags, mode_t mode) const;
  // Never follows the last part.
  int Stat(const std::string& path, struct stat& st) const;
  int Unlink(const std::string& path) const;
  int Rename(const std::string& from, const std::string& to) const;
  int Access(const std::string& path, int mode) const;

  // Mode given to each regular file Open creates, whatever the umask (0:
  // the mode asked for, less the umask).
  void SetCreatedMode(mode_t mode) { createdMode_ = mode & 0777; }

  // A directory the record manager opened itself (a backup's folder) may
  // be named "/proc/self/fd/N/NAME" on this thread from now on, for a
  // library that opens files by name; only plain NAMEs within it, with the
  // same checks. Requests never name files that way (CheckName refuses).
  static void GrantOpenDirectory(int dirFd);

  // A request's directory (a backup's data directory): plain, beneath a
  // served directory, reached without a link, a real directory.
  Status CheckDirectory(const std::string& path) const;

  // For tests: resolves without openat2, as on a kernel without it.
  static void UseWalkOnlyForTests(bool walkOnly);

 private:
  struct Root {
    std::string path;  // canonical, no trailing slash ("" for "/")
    int fd = -1;       // O_PATH descriptor of the directory
  };
  ServedDirectories() = default;

  // The descriptor of the directory holding `path`'s last part (the caller
  // closes it) and that part ("" when `path` is a served directory itself);
  // -1 with errno set when refused.
  int Parent(const std::string& path, std::string& leaf) const;
  const Root* RootOf(const std::string& path, std::string& rest) const;

  std::vector<Root> roots_;
  mode_t createdMode_ = 0;
};

}  // namespace recmgr
}  // namespace shiptab

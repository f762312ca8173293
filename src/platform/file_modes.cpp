// New files' modes from their directory's setgid bit.
#include "platform/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace shiptab {
namespace {

std::string DirectoryOfPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool IsSharedDataDirectory(const std::string& directory) {
  struct stat st{};
  return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID);
}

mode_t NewFileMode(const std::string& directory) { return IsSharedDataDirectory(directory) ? 0660 : 0600; }

int CreateFileWithOwnMode(const std::string& path, int flags) {
  mode_t mode = NewFileMode(DirectoryOfPath(path));
  // Made with exactly that mode: a desk opening the file the moment it
  // appears must not find it without the group's write bit.
  const mode_t oldMask = umask(~mode & 0777);
  int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
  umask(oldMask);
  if (fd < 0) return -1;
  // The umask may have taken bits away: set exactly the mode chosen.
  if (fchmod(fd, mode) != 0) {
    int error = errno;
    close(fd);
    unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

mode_t NewFolderMode(const std::string& directory) { return IsSharedDataDirectory(directory) ? 02770 : 0700; }

namespace {

// The group a shared data directory gives what is made for it; -1 (left as
// it is) for a directory of one user.
gid_t GroupFor(const std::string& dataDirectory) {
  struct stat st{};
  if (stat(dataDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISGID)) {
    return static_cast<gid_t>(-1);
  }
  return st.st_gid;
}

}  // namespace

int CreateFileForDataDirectory(const std::string& path, const std::string& dataDirectory, int flags) {
  const mode_t mode = NewFileMode(dataDirectory);
  const int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
  if (fd < 0) return -1;
  const gid_t group = GroupFor(dataDirectory);
  // The group first: a change of group may clear bits the mode then sets.
  if ((group != static_cast<gid_t>(-1) && fchown(fd, static_cast<uid_t>(-1), group) != 0) || fchmod(fd, mode) != 0) {
    const int error = errno;
    close(fd);
    unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

int MakeFolderForDataDirectory(const std::string& path, const std::string& dataDirectory) {
  const mode_t mode = NewFolderMode(dataDirectory);
  if (mkdir(path.c_str(), 0700) != 0) return -1;
  const gid_t group = GroupFor(dataDirectory);
  if ((group != static_cast<gid_t>(-1) && chown(path.c_str(), static_cast<uid_t>(-1), group) != 0) ||
      chmod(path.c_str(), mode) != 0) {
    const int error = errno;
    rmdir(path.c_str());
    errno = error;
    return -1;
  }
  return 0;
}

}  // namespace shiptab

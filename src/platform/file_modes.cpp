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

}  // namespace shiptab

// Directory sync and path helpers for side files (side_files.h).
#include "platform/side_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shiptab {

// Cuts a path down to its directory, and syncs a directory through a descriptor that is closed
// again whether or not the sync works.
std::string DirectoryOfPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SyncDirectory(const std::string& dir, std::string& error) {
  // Nothing runs between the open and the check of its result, so errno still belongs to the open.
  return SyncOpenedDirectory(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), dir, error);
}

bool SyncOpenedDirectory(int fd, const std::string& dir, std::string& error) {
  if (fd < 0) {
    error = "cannot open directory " + dir + ": " + std::strerror(errno);
    return false;
  }
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  // close may change errno, so the reason of a failed fsync is kept first.
  int saved = errno;
  close(fd);
  if (result != 0) {
    error = "cannot sync directory " + dir + ": " + std::strerror(saved);
    return false;
  }
  return true;
}

}  // namespace shiptab

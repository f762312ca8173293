// The settings file's lock as an fcntl open-file-description lock.
#include "desk/settings_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "desk/chart_files.h"
#include "platform/dos_files.h"
#include "platform/failure.h"

namespace shiptab {
namespace {

[[noreturn]] void ThrowLockFailure(int error, const std::string& what) {
  throw PlatformFailure(FailureFromErrno(error, false), what + ": " + std::strerror(error));
}

}  // namespace

SettingsFileLock::SettingsFileLock() {
  const std::string path = ResolveDosPath(kSettingsFileName);
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) ThrowLockFailure(errno, "Cannot open " + path);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file
  while (fcntl(fd_, F_OFD_SETLKW, &lock) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    close(fd_);
    ThrowLockFailure(error, "Cannot lock " + path);
  }
}

// Closing the description releases the lock.
SettingsFileLock::~SettingsFileLock() { close(fd_); }

}  // namespace shiptab

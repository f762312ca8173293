// The data directory's lock as a flock on "shiptab.lck".
#include "desk/desk_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_modes.h"

namespace shiptab {

DeskLock::DeskLock(std::string directory) : directory_(std::move(directory)) {}

DeskLock::~DeskLock() {
  Release();
  if (fd_ >= 0) close(fd_);
}

bool DeskLock::OpenFile() {
  if (fd_ >= 0) return true;
  const std::string path = directory_ + "/" + kDeskLockFileName;
  // Made with the mode of the other data files (0600, or 0660 in a shared
  // directory); an existing one is opened as it is.
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0 && errno == ENOENT) {
    fd_ = CreateFileWithOwnMode(path, O_RDWR | O_CLOEXEC);
    if (fd_ < 0 && errno == EEXIST) fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd_ < 0) fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) {
    problem_ = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

DeskLock::Result DeskLock::Lock(int operation) {
  if (!OpenFile()) return Result::kFailed;
  for (;;) {
    if (flock(fd_, operation) == 0) {
      held_ = true;
      return Result::kTaken;
    }
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Result::kBusy;
    problem_ = std::string("cannot lock ") + directory_ + "/" + kDeskLockFileName + ": " +
               std::strerror(errno);
    return Result::kFailed;
  }
}

DeskLock::Result DeskLock::HoldShared() { return Lock(LOCK_SH); }

DeskLock::Result DeskLock::TryExclusive() { return Lock(LOCK_EX | LOCK_NB); }

DeskLock::Result DeskLock::TryShared() { return Lock(LOCK_SH | LOCK_NB); }

bool DeskLock::OthersHoldIt() {
  if (!held_) return false;
  // flock converts a lock by dropping it first: a failed try leaves no
  // lock, so the shared one is taken again in either case.
  const bool alone = flock(fd_, LOCK_EX | LOCK_NB) == 0;
  Lock(LOCK_SH);
  return !alone;
}

DeskLock::Result DeskLock::HoldExclusiveWhileAlone() {
  if (!held_) return Result::kFailed;
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return Result::kTaken;
  const bool busy = errno == EWOULDBLOCK;
  // flock converts a lock by dropping it first: the shared one is taken again.
  Lock(LOCK_SH);
  return busy ? Result::kBusy : Result::kFailed;
}

void DeskLock::BackToShared() {
  if (held_) Lock(LOCK_SH);
}

bool DeskLock::HeldExclusivelyElsewhere(const std::string& directory) {
  const std::string path = directory + "/" + kDeskLockFileName;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool excluded = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // drops the probe's lock, if it got one
  return excluded;
}

void DeskLock::Release() {
  if (held_ && fd_ >= 0) flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace shiptab

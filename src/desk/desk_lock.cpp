// The data directory's lock as a flock on "shiptab.lck", a regular file
// opened without following links.
#include "desk/desk_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_modes.h"

namespace shiptab {
namespace {

// Never a link, never a wait on a FIFO, never a terminal taken over.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

std::string OpenFailure(int error) {
  if (error == ELOOP) return "it is a symbolic link";
  if (error == EISDIR || error == ENXIO) return "it is not a regular file";
  return std::strerror(error);
}

// The file at `path` opened for locking, or -1 with `reason` set: a regular
// file, opened for writing where this user may, else for reading (a flock
// needs no more); made when missing.
int OpenLockFile(const std::string& path, struct stat& info, std::string& reason) {
  int fd = open(path.c_str(), O_RDWR | kOpenFlags);
  if (fd < 0 && errno == ENOENT) {
    // Made with the mode of the other data files (0600, or 0660 in a shared
    // directory); O_EXCL follows no link.
    fd = CreateFileWithOwnMode(path, O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), O_RDWR | kOpenFlags);
  }
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    reason = OpenFailure(errno);
    return -1;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = "it is not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

DeskLock::DeskLock(std::string directory) : directory_(std::move(directory)) {}

DeskLock::~DeskLock() {
  Release();
  if (fd_ >= 0) close(fd_);
}

std::string DeskLock::path() const { return directory_ + "/" + kDeskLockFileName; }

DeskLock::Result DeskLock::Fail(std::string reason) {
  reason_ = std::move(reason);
  problem_ = "cannot use " + path() + ": " + reason_;
  return Result::kFailed;
}

int DeskLock::OpenFile() {
  if (fd_ >= 0) return fd_;
  struct stat info {};
  std::string reason;
  fd_ = OpenLockFile(path(), info, reason);
  if (fd_ < 0) {
    Fail(reason);
    return -1;
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
  return fd_;
}

DeskLock::Result DeskLock::Lock(int operation) {
  if (OpenFile() < 0) return Result::kFailed;
  for (;;) {
    if (flock(fd_, operation) == 0) {
      held_ = true;
      return Result::kTaken;
    }
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Result::kBusy;
    return Fail(std::string("it cannot be locked: ") + std::strerror(errno));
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

bool DeskLock::HoldsTheDirectoryLock() const {
  struct stat info {};
  return fd_ >= 0 && lstat(path().c_str(), &info) == 0 && info.st_dev == device_ &&
         info.st_ino == inode_;
}

DeskLock::Result DeskLock::Renew() {
  if (!held_) return Fail("the lock is not held");
  // A few rounds: the file may be replaced again while it is being taken.
  for (int round = 0; round < 3; ++round) {
    if (HoldsTheDirectoryLock()) return Result::kTaken;
    struct stat info {};
    std::string reason;
    const int fd = OpenLockFile(path(), info, reason);
    if (fd < 0) return Fail(reason);
    int locked;
    while ((locked = flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const int error = errno;
      close(fd);
      if (error == EWOULDBLOCK) return Result::kBusy;
      return Fail(std::string("it cannot be locked: ") + std::strerror(error));
    }
    close(fd_);  // drops the old file's lock
    fd_ = fd;
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  return HoldsTheDirectoryLock() ? Result::kTaken : Fail("it is being replaced");
}

DeskLock::Result DeskLock::HoldExclusiveWhileAlone() {
  if (!held_) return Fail("the lock is not held");
  if (!HoldsTheDirectoryLock()) {
    // Desks that still hold the file replaced count as much as those on the
    // new one: they are looked for first, then the new one is taken.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      Lock(LOCK_SH);
      if (error == EWOULDBLOCK) return Result::kBusy;
      return Fail(std::string("it cannot be locked: ") + std::strerror(error));
    }
    if (const Result renewed = Renew(); renewed != Result::kTaken) {
      if (held_) Lock(LOCK_SH);
      return renewed;
    }
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    // Only the directory's lock file keeps the others out: one replaced in
    // the meantime is held by desks this one cannot see.
    if (HoldsTheDirectoryLock()) return Result::kTaken;
    Lock(LOCK_SH);
    return Result::kBusy;
  }
  const int error = errno;
  // flock converts a lock by dropping it first: the shared one is taken again.
  Lock(LOCK_SH);
  if (error == EWOULDBLOCK) return Result::kBusy;
  return Fail(std::string("it cannot be locked: ") + std::strerror(error));
}

void DeskLock::BackToShared() {
  if (held_) Lock(LOCK_SH);
}

bool DeskLock::HeldExclusivelyElsewhere(const std::string& directory) {
  struct stat info {};
  const int fd = open((directory + "/" + kDeskLockFileName).c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) return false;
  const bool excluded = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                        flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // drops the probe's lock, if it got one
  return excluded;
}

void DeskLock::Release() {
  if (held_ && fd_ >= 0) flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace shiptab

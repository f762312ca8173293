// The file and memory printer ports and the process's active port.
#include "printing/printer_port.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/file_modes.h"

namespace shiptab {
namespace {

bool IsDeviceMode(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

// Opens `path` with `flags`. A link there is followed only when it can be
// trusted: in a folder others may write into (a shared data directory),
// only a link of this user, of root or of the folder's owner, as the
// kernel's protected_symlinks rule holds in sticky folders. The target is
// read from the very link examined. -1 with errno set (EACCES for a link
// of another member of the group).
int OpenThroughTrustedLink(const std::string& path, int flags) {
  const int link = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return -1;
  struct stat self {};
  if (::fstat(link, &self) != 0 || !S_ISLNK(self.st_mode)) {
    ::close(link);
    return ::open(path.c_str(), flags | O_NOFOLLOW);
  }
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat dir {};
  char target[PATH_MAX];
  ssize_t length = -1;
  if (::stat(folder.c_str(), &dir) == 0) {
    const bool othersWrite = (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (!othersWrite || self.st_uid == geteuid() || self.st_uid == 0 || self.st_uid == dir.st_uid) {
      length = ::readlinkat(link, "", target, sizeof target - 1);
    } else {
      errno = EACCES;
    }
  }
  const int error = errno;
  ::close(link);
  if (length < 0) {
    errno = error;
    return -1;
  }
  target[length] = '\0';
  const bool relative = target[0] != '/' && slash != std::string::npos;
  return ::open(relative ? (path.substr(0, slash + 1) + target).c_str() : target, flags);
}

// Blocks SIGPIPE while it lives, so that a FIFO whose reader went away gives
// EPIPE instead of ending the process; a SIGPIPE raised meanwhile is taken
// back before the old mask returns.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeGuard() {
    if (!wasPending_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        timespec zero{};
        sigtimedwait(&pipe_, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

}  // namespace

class FilePrinterPort::SigpipeBlock : public SigpipeGuard {};

namespace {

std::unique_ptr<PrinterPort>& ActivePortSlot() {
  static std::unique_ptr<PrinterPort> port;
  return port;
}

}  // namespace

// --- FilePrinterPort ---

FilePrinterPort::FilePrinterPort(std::string path, int timeoutMilliseconds)
    : path_(std::move(path)), timeoutMs_(timeoutMilliseconds) {}

FilePrinterPort::~FilePrinterPort() { Close(); }

void FilePrinterPort::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  jobBlock_.reset();
  DropJob();
}

void FilePrinterPort::StartJob(const PrintJob&) { checkedInJob_ = false; }

void FilePrinterPort::FinishJob() { jobBlock_.reset(); }

void FilePrinterPort::Fail(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  throw PlatformFailure(FailureFromErrno(error, isDevice_));
}

void FilePrinterPort::OpenIfNeeded() {
  if (fd_ >= 0) {
    // The operator may have removed, renamed or relinked "lpt1.prn" since
    // the last write: output then goes to what the name stands for now,
    // never to a file that no longer carries it.
    struct stat named;
    if (::stat(path_.c_str(), &named) == 0 && named.st_dev == openedDevice_ &&
        named.st_ino == openedInode_) {
      return;
    }
    Close();
  }
  struct stat before;
  isDevice_ = ::stat(path_.c_str(), &before) == 0 && IsDeviceMode(before.st_mode);
  // Only a missing name is created: a link whose target is gone (a printer
  // device that is unplugged) is an unavailable device, not a new file.
  struct stat link;
  bool named = ::lstat(path_.c_str(), &link) == 0;
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  // Non-blocking: a FIFO without a reader fails at once (ENXIO) instead of
  // hanging, and a stalled device is caught by the time-out below. A new
  // file gets the modes of platform/file_modes.h.
  int fd = named ? -1 : CreateFileWithOwnMode(path_, flags);
  if (named || (fd < 0 && errno == EEXIST)) fd = OpenThroughTrustedLink(path_, flags);
  if (fd < 0 && errno == ENOENT && named && S_ISLNK(link.st_mode)) Fail(ENXIO);
  if (fd < 0) Fail(errno);
  fd_ = fd;
  struct stat opened;
  if (::fstat(fd_, &opened) == 0) {
    isDevice_ = IsDeviceMode(opened.st_mode);
    openedDevice_ = opened.st_dev;
    openedInode_ = opened.st_ino;
  }
}

void FilePrinterPort::Write(std::string_view bytes) {
  if (!inJob()) {
    OpenIfNeeded();
    SigpipeGuard guard;
    WriteAll(bytes);
    return;
  }
  if (!checkedInJob_ || fd_ < 0) {
    OpenIfNeeded();
    checkedInJob_ = true;
  }
  if (!jobBlock_) jobBlock_ = std::make_unique<SigpipeBlock>();
  WriteAll(bytes);
}

void FilePrinterPort::WriteAll(std::string_view bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Fail(errno);
    // The device takes nothing now: wait for it, up to the time-out.
    pollfd waiting{fd_, POLLOUT, 0};
    int ready = ::poll(&waiting, 1, timeoutMs_);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail(errno);
    if (ready == 0) Fail(ETIMEDOUT);
    // Ready (or in error: the next write reports it).
  }
}

// --- MemoryPrinterPort ---

void MemoryPrinterPort::FailWrite(int nth, FailureKind kind, size_t bytesBeforeFailure) {
  failCountdown_ = nth < 1 ? 1 : nth;
  failKind_ = kind;
  failKeep_ = bytesBeforeFailure;
}

void MemoryPrinterPort::Write(std::string_view bytes) {
  ++writes_;
  if (failCountdown_ > 0 && --failCountdown_ == 0) {
    ++failures_;
    bytes_.append(bytes.substr(0, failKeep_ < bytes.size() ? failKeep_ : bytes.size()));
    throw PlatformFailure(failKind_);
  }
  bytes_.append(bytes);
}

void MemoryPrinterPort::FinishJob() {
  if (failJobEnd_) {
    const FailureKind kind = *failJobEnd_;
    failJobEnd_.reset();
    ++failures_;
    throw PlatformFailure(kind);
  }
  if (!jobs_.empty()) {
    jobs_.back().end = bytes_.size();
    jobs_.back().ended = true;
  }
}

// --- the active port ---

PrinterPort& ActivePrinterPort() {
  std::unique_ptr<PrinterPort>& slot = ActivePortSlot();
  if (!slot) slot = std::make_unique<FilePrinterPort>();
  return *slot;
}

std::unique_ptr<PrinterPort> SetActivePrinterPort(std::unique_ptr<PrinterPort> port) {
  std::unique_ptr<PrinterPort> previous = std::move(ActivePortSlot());
  ActivePortSlot() = std::move(port);
  return previous;
}

}  // namespace shiptab

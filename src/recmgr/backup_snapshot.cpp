// The record manager's Snapshot (47) and Load (48) operations and the file
// system checks of backup_snapshot.h. A Snapshot is carried out within one
// request: since requests are served one at a time, nothing else changes
// while it runs, so every file it writes is as of the same moment. It waits
// (as any request on a file in another's transaction does) while a client's
// transaction holds changes, so a snapshot never holds part of one. The
// plain files it is asked to copy (the finalisation journal) are copied in
// the same moment, before the keyed files.
#include "recmgr/backup_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "recmgr/engine.h"
#include "records/record_manager_status.h"
#include "records/snapshot_request.h"

namespace shiptab {
namespace recmgr {
namespace {

namespace st = rm_status;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool DirectoryIsEmpty(int fd) {
  int copy = dup(fd);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return false;
  }
  bool empty = true;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  }
  closedir(dir);
  return empty;
}

int16_t StatusOf(const Status& status) {
  switch (status.code()) {
    case Status::Code::kOk: return st::kSuccess;
    case Status::Code::kNotFound: return st::kFileNotFound;
    case Status::Code::kLocked: return st::kFileLocked;
    case Status::Code::kFull: return st::kDiskFull;
    case Status::Code::kExists: return st::kFileExists;
    case Status::Code::kRefused: return st::kOperationNotSupported;
    case Status::Code::kInvalidArgument: return st::kInvalidFileName;
    default: return st::kIoError;
  }
}

}  // namespace

Result<int> OpenClientDirectory(const std::string& path, uid_t peer, bool mustBeEmpty) {
  if (path.empty() || path[0] != '/') return Status::InvalidArgument(path + ": not an absolute path");
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Status::InvalidArgument(Errno("cannot open " + path));
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    close(fd);
    return Status::InvalidArgument(path + ": not a directory");
  }
  const char* problem = nullptr;
  if (info.st_uid != peer) problem = "it belongs to another user than the one asking";
  if (info.st_mode & S_IWOTH) problem = "others may write into it";
  if (!problem && mustBeEmpty && !DirectoryIsEmpty(fd)) problem = "it is not empty";
  if (problem) {
    close(fd);
    return Status::InvalidArgument(path + ": refused: " + problem);
  }
  return fd;
}

std::string PathInOpenDirectory(int dirFd, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

Result<uint64_t> SyncWrittenFile(int dirFd, const std::string& name, mode_t mode) {
  Descriptor fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0) return Status::IoError(Errno("cannot open the copy of " + name));
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1) return Status::IoError(name + ": the copy is not the file written");
  if (fchmod(fd.get(), mode & 0660) != 0 || fsync(fd.get()) != 0) return Status::IoError(Errno("cannot sync " + name));
  return static_cast<uint64_t>(info.st_size);
}

Result<uint64_t> CopyPlainFile(int fromFd, int intoFd, const std::string& name) {
  Descriptor from(openat(fromFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (from.get() < 0) {
    if (errno == ENOENT) return Status::NotFound(name);
    return Status::IoError(Errno("cannot open " + name));
  }
  struct stat info {};
  if (fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Status::IoError(name + ": not a regular file");
  Descriptor into(openat(intoFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (into.get() < 0) return Status::IoError(Errno("cannot make the copy of " + name));
  char buffer[1 << 16];
  uint64_t total = 0;
  while (true) {
    ssize_t n = read(from.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::IoError(Errno("cannot read " + name));
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(into.get(), buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno == ENOSPC ? Status::Full(name) : Status::IoError(Errno("cannot write " + name));
      done += w;
    }
    total += static_cast<uint64_t>(n);
  }
  if (fchmod(into.get(), info.st_mode & 0660) != 0 || fsync(into.get()) != 0) {
    return Status::IoError(Errno("cannot sync " + name));
  }
  return total;
}

int16_t Engine::Snapshot(EngineRequest& r, uint16_t offered, uint16_t& returned) {
  Result<SnapshotRequest> request =
      DecodeSnapshotRequest(std::string_view(reinterpret_cast<const char*>(r.data), offered));
  if (!request.ok()) return st::kInvalidFileName;
  if (!reservedBy_.empty()) {  // a client's transaction holds changes: after it
    r.wouldWait = true;
    return st::kFileInTransaction;
  }
  auto refuse = [&](const Status& status) {
    if (log_) log_("snapshot of " + request->from + " refused: " + status.message());
    return StatusOf(status);
  };
  Result<int> into = OpenClientDirectory(request->into, r.peerUid, true);
  if (!into.ok()) return refuse(into.status());
  Descriptor intoFd(*into);
  Descriptor fromFd(open(request->from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fromFd.get() < 0) return refuse(Status::NotFound(Errno(request->from)));

  const auto start = std::chrono::steady_clock::now();
  SnapshotAnswer answer;
  for (const std::string& name : request->copies) {
    Result<uint64_t> copied = CopyPlainFile(fromFd.get(), intoFd.get(), name);
    if (copied.ok()) answer.files.push_back({name, *copied, false});
    if (!copied.ok() && !copied.status().Is(Status::Code::kNotFound)) return refuse(copied.status());
  }
  std::vector<SnapshotEntry> written;
  auto findOpen = [this](const std::string& identity) -> StoredFile* {
    auto it = files_.find(identity);
    return it == files_.end() ? nullptr : it->second.get();
  };
  Status status = backend_->WriteSnapshot(request->from, intoFd.get(), findOpen, written);
  if (!status.ok()) return refuse(status);
  if (fsync(intoFd.get()) != 0) return refuse(Status::IoError(Errno("cannot sync " + request->into)));
  answer.heldMicroseconds = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                      std::chrono::steady_clock::now() - start)
                                                      .count());
  for (const SnapshotEntry& entry : written) answer.files.push_back({entry.name, entry.bytes, true});
  std::string text = EncodeSnapshotAnswer(answer);
  if (text.size() > offered) return st::kDataBufferTooShort;
  std::memcpy(r.data, text.data(), text.size());
  returned = static_cast<uint16_t>(text.size());
  if (log_) {
    log_("snapshot of " + request->from + ": " + std::to_string(written.size()) + " keyed files in " +
         std::to_string(answer.heldMicroseconds) + " us");
  }
  return st::kSuccess;
}

int16_t Engine::Load(EngineRequest& r, uint16_t offered, uint16_t& returned) {
  Result<SnapshotRequest> request =
      DecodeSnapshotRequest(std::string_view(reinterpret_cast<const char*>(r.data), offered));
  if (!request.ok()) return st::kInvalidFileName;
  Result<int> from = OpenClientDirectory(request->from, r.peerUid, false);
  if (!from.ok()) {
    if (log_) log_("load into " + request->into + " refused: " + from.status().message());
    return st::kInvalidFileName;
  }
  Descriptor fromFd(*from);
  const std::string prefix = request->into + (request->into.back() == '/' ? "" : "/");
  for (const auto& [identity, file] : files_) {
    if (file->path().compare(0, prefix.size(), prefix) == 0) return st::kFileInUse;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<SnapshotEntry> loaded;
  Status status = backend_->LoadSnapshot(fromFd.get(), request->into, request->replace, loaded);
  if (!status.ok()) {
    if (log_ && !status.Is(Status::Code::kRefused)) log_("load into " + request->into + ": " + status.message());
    return StatusOf(status);
  }
  SnapshotAnswer answer;
  answer.heldMicroseconds = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  for (const SnapshotEntry& entry : loaded) answer.files.push_back({entry.name, entry.bytes, true});
  std::string text = EncodeSnapshotAnswer(answer);
  if (text.size() > offered) return st::kDataBufferTooShort;
  std::memcpy(r.data, text.data(), text.size());
  returned = static_cast<uint16_t>(text.size());
  return st::kSuccess;
}

}  // namespace recmgr
}  // namespace shiptab

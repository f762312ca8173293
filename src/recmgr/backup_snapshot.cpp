// The record manager's Snapshot (47) and Load (48) operations and the file
// system checks of backup_snapshot.h. The moment of a Snapshot is one
// request: since requests are served one at a time, nothing else changes
// while it runs, so every file is taken as of the same moment. It waits (as
// any request on a file in another's transaction does) while a client's
// transaction holds changes, so a snapshot never holds part of one. The
// plain files it is asked to copy (the finalisation journal) are copied in
// that moment, before the keyed files. SQLite keyed files are frozen in it
// (KeyedFile::Freeze: every change since is kept in the write-ahead log,
// the database file's bytes stay) and copied by the kernel in parts of the
// requests that follow, other clients served between them; each file is
// thawed once copied, and all of them when the client goes away. A back
// end of tables writes its snapshot whole within the moment.
#include "recmgr/backup_snapshot.h"
#include "platform/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "recmgr/confined_files.h"
#include "recmgr/engine.h"
#include "recmgr/served_directories.h"
#include "records/record_manager_status.h"
#include "records/snapshot_request.h"

namespace shiptab {
namespace recmgr {
namespace {

namespace st = rm_status;

// The most a request continuing a snapshot copies, so that a desk waits
// at most that long (about 10 ms) behind it.
constexpr uint64_t kSnapshotPartBytes = 16ull << 20;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }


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
  // The confined file calls let this thread's libraries reach it (only it).
  ServedDirectories::GrantOpenDirectory(dirFd);
  return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

Result<uint64_t> SyncWrittenFile(int dirFd, const std::string& name, mode_t mode) {
  // The folder is the asking user's: a FIFO put in the copy's place is not waited on.
  UniqueFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0) return Status::IoError(Errno("cannot open the copy of " + name));
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1) return Status::IoError(name + ": the copy is not the file written");
  if (fchmod(fd.get(), mode & 0660) != 0 || fsync(fd.get()) != 0) return Status::IoError(Errno("cannot sync " + name));
  return static_cast<uint64_t>(info.st_size);
}

Result<uint64_t> CopyPlainFile(int fromFd, int intoFd, const std::string& name) {
  // A plain name of the directory; a FIFO neither blocks the server nor is copied.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return Status::InvalidArgument(name + ": not a plain file name");
  }
  UniqueFd from(openat(fromFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (from.get() < 0) {
    if (errno == ENOENT) return Status::NotFound(name);
    return Status::IoError(Errno("cannot open " + name));
  }
  struct stat info {};
  if (fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    return Status::IoError(name + ": not a regular file of one name");
  }
  UniqueFd into(openat(intoFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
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

// A snapshot under way: the files frozen at its moment, each copied into
// its new file part by part, then thawed.
struct Engine::SnapshotSession {
  struct Part {
    std::string name;
    std::shared_ptr<StoredFile> file;
    int source = -1;       // the frozen file, read
    int destination = -1;  // its copy
    uint64_t size = 0;
    off_t done = 0;
    mode_t mode = 0600;
  };
  std::vector<Part> parts;
  size_t next = 0;       // the first part not yet whole
  int destinationDir = -1;
};

Result<std::shared_ptr<StoredFile>> Engine::OpenForSnapshot(const std::string& path) {
  std::string identity = backend_->IdentityOf(path);
  auto open = identity.empty() ? files_.end() : files_.find(identity);
  if (open != files_.end()) return open->second;
  std::shared_ptr<StoredFile> file;
  Status opened = backend_->Open(path, file);
  switch (opened.code()) {
    case Status::Code::kOk:
      files_[file->identity()] = file;
      return file;
    case Status::Code::kNotFound:
    case Status::Code::kCorrupt:
      return Status::NotFound(path);
    case Status::Code::kLocked:
      return Status::Locked(path + ": another record manager holds it");
    default:
      break;
  }
  return Status::IoError(path + ": " + opened.message());
}

void Engine::EndSnapshot(ClientId client) {
  auto it = snapshots_.find(client);
  if (it == snapshots_.end()) return;
  std::shared_ptr<SnapshotSession> session = std::move(it->second);
  snapshots_.erase(it);
  for (SnapshotSession::Part& part : session->parts) {
    if (part.source >= 0) close(part.source);
    if (part.destination >= 0) close(part.destination);
    if (part.file) {
      backend_->ThawFile(*part.file);
      std::string identity = part.file->identity();
      part.file.reset();
      ForgetIfUnused(identity);
    }
  }
  if (session->destinationDir >= 0) close(session->destinationDir);
}

namespace {

// Freezes the keyed file `name` of `from` for `session`'s part: the file
// stays open in the engine (so nobody closes it under the copy), its copy
// made empty in the destination.
Status FreezePart(StorageBackend& backend, int fromFd, int intoFd, const std::string& name,
                  const std::shared_ptr<StoredFile>& file, uint64_t& size, int& source, int& destination,
                  mode_t& mode) {
  Result<uint64_t> frozen = backend.FreezeFile(*file);
  if (!frozen.ok()) return frozen.status();
  size = *frozen;
  source = openat(fromFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (source < 0 || fstat(source, &info) != 0) return Status::IoError(Errno("cannot read " + name));
  if (backend.IdentityOf(file->path()) != std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino)) {
    return Status::IoError(name + ": not the file frozen");
  }
  mode = info.st_mode;
  destination = openat(intoFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (destination < 0) return Status::IoError(Errno("cannot make the copy of " + name));
  return Status::Ok();
}

uint64_t MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

int16_t Answer(const SnapshotAnswer& answer, EngineRequest& r, uint16_t offered, uint16_t& returned) {
  std::string text = EncodeSnapshotAnswer(answer);
  if (text.size() > offered) return st::kDataBufferTooShort;
  std::memcpy(r.data, text.data(), text.size());
  returned = static_cast<uint16_t>(text.size());
  return st::kSuccess;
}

}  // namespace

// The moment: the plain files copied and every keyed file frozen (SQLite
// files) or written whole (a back end of tables), within this one request.
int16_t Engine::Snapshot(ClientId client, EngineRequest& r, uint16_t offered, uint16_t& returned) {
  Result<SnapshotRequest> request =
      DecodeSnapshotRequest(std::string_view(reinterpret_cast<const char*>(r.data), offered));
  if (!request.ok()) return st::kInvalidFileName;
  if (request->proceed) return ContinueSnapshot(client, r, offered, returned);
  EndSnapshot(client);
  if (!reservedBy_.empty()) {  // a client's transaction holds changes: after it
    r.wouldWait = true;
    return st::kFileInTransaction;
  }
  auto refuse = [&](const Status& status) {
    EndSnapshot(client);
    if (log_) log_("snapshot of " + request->from + " refused: " + status.message());
    return StatusOf(status);
  };
  Result<int> into = OpenClientDirectory(request->into, r.peerUid, true);
  if (!into.ok()) return refuse(into.status());
  auto session = std::make_shared<SnapshotSession>();
  session->destinationDir = *into;
  snapshots_[client] = session;
  // Beneath the served directories, as every name of a request.
  UniqueFd fromFd(ConfinedOpen(request->from, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fromFd.get() < 0) return refuse(Status::NotFound(Errno(request->from)));

  const auto start = std::chrono::steady_clock::now();
  SnapshotAnswer answer;
  for (const std::string& name : request->copies) {
    Result<uint64_t> copied = CopyPlainFile(fromFd.get(), session->destinationDir, name);
    if (copied.ok()) answer.files.push_back({name, *copied, false});
    if (!copied.ok() && !copied.status().Is(Status::Code::kNotFound)) return refuse(copied.status());
  }
  Result<std::vector<std::string>> names = backend_->KeyedFileNames(request->from);
  if (!names.ok() && names.status().Is(Status::Code::kRefused)) {
    std::vector<SnapshotEntry> written;
    auto findOpen = [this](const std::string& identity) -> StoredFile* {
      auto it = files_.find(identity);
      return it == files_.end() ? nullptr : it->second.get();
    };
    Status status = backend_->WriteSnapshot(request->from, session->destinationDir, findOpen, written);
    if (!status.ok()) return refuse(status);
    for (const SnapshotEntry& entry : written) answer.files.push_back({entry.name, entry.bytes, true});
  } else if (!names.ok()) {
    return refuse(names.status());
  }
  for (const std::string& name : names.ok() ? *names : std::vector<std::string>{}) {
    Result<std::shared_ptr<StoredFile>> file = OpenForSnapshot(request->from + "/" + name);
    if (!file.ok() && file.status().Is(Status::Code::kNotFound)) continue;  // gone since the listing
    if (!file.ok()) return refuse(file.status());
    SnapshotSession::Part& part = session->parts.emplace_back();
    part.name = name;
    part.file = *file;
    Status frozen = FreezePart(*backend_, fromFd.get(), session->destinationDir, name, part.file, part.size,
                               part.source, part.destination, part.mode);
    if (!frozen.ok()) return refuse(frozen);
    answer.frozen.push_back({name, part.size, true});
  }
  if (fsync(session->destinationDir) != 0) return refuse(Status::IoError(Errno("cannot sync " + request->into)));
  answer.heldMicroseconds = MicrosecondsSince(start);
  answer.more = !session->parts.empty();
  if (!answer.more) EndSnapshot(client);
  if (log_) {
    log_("snapshot of " + request->from + ": " + std::to_string(answer.frozen.size() + answer.files.size()) +
         " files at one moment, held " + std::to_string(answer.heldMicroseconds) + " us");
  }
  return Answer(answer, r, offered, returned);
}

// The next part of the frozen files copied (at most kSnapshotPartBytes, so
// that the other clients are served in between); a file copied whole is
// thawed. The client syncs the copies (and hashes them as they grow: the
// answer tells how far the file under way is copied).
int16_t Engine::ContinueSnapshot(ClientId client, EngineRequest& r, uint16_t offered, uint16_t& returned) {
  auto it = snapshots_.find(client);
  if (it == snapshots_.end()) return st::kNoTransaction;
  std::shared_ptr<SnapshotSession> session = it->second;
  const auto start = std::chrono::steady_clock::now();
  SnapshotAnswer answer;
  uint64_t budget = kSnapshotPartBytes;
  while (budget > 0 && session->next < session->parts.size()) {
    SnapshotSession::Part& part = session->parts[session->next];
    while (budget > 0 && static_cast<uint64_t>(part.done) < part.size) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(budget, part.size - static_cast<uint64_t>(part.done)));
      ssize_t n = copy_file_range(part.source, &part.done, part.destination, nullptr, want, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Status failure = n == 0 ? Status::IoError(part.name + ": shorter than frozen")
                         : errno == ENOSPC ? Status::Full(part.name)
                                           : Status::IoError(Errno("cannot copy " + part.name));
        if (log_) log_("snapshot: " + failure.message());
        EndSnapshot(client);
        return StatusOf(failure);
      }
      budget -= static_cast<uint64_t>(n);
      // Its writing to disk begins now, not all at the sync at the end
      // (which would hold the desks behind a flood of dirty pages).
      sync_file_range(part.destination, part.done - n, n, SYNC_FILE_RANGE_WRITE);
      // The copy is one file at rest: marked as out of WAL mode (the format
      // bytes 18 and 19, as PRAGMA journal_mode = DELETE leaves them once
      // the log is empty), so that reading it makes no side files; the
      // record manager puts it back in WAL mode when it opens it. Done
      // before any byte past it is told to the client.
      if (part.done == n && part.size >= 100) {
        const unsigned char rollbackMode[2] = {1, 1};
        if (pwrite(part.destination, rollbackMode, 2, 18) != 2) {
          EndSnapshot(client);
          return StatusOf(Status::IoError(Errno("cannot write the copy of " + part.name)));
        }
      }
    }
    if (static_cast<uint64_t>(part.done) < part.size) {
      answer.progress.push_back({part.name, static_cast<uint64_t>(part.done), true});
      break;
    }
    const bool moded = fchmod(part.destination, part.mode & 0660) == 0;
    close(part.destination);
    close(part.source);
    part.destination = part.source = -1;
    backend_->ThawFile(*part.file);
    std::string identity = part.file->identity();
    part.file.reset();
    ForgetIfUnused(identity);
    if (!moded) {
      EndSnapshot(client);
      return StatusOf(Status::IoError(Errno("cannot set the mode of the copy of " + part.name)));
    }
    answer.files.push_back({part.name, part.size, true});
    ++session->next;
  }
  answer.more = session->next < session->parts.size();
  if (!answer.more) EndSnapshot(client);
  answer.heldMicroseconds = MicrosecondsSince(start);
  return Answer(answer, r, offered, returned);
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
  UniqueFd fromFd(*from);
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

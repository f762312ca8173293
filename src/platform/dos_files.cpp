// DOS file services on a POSIX file system: case-insensitive name matching,
// lower-case creation, deletion and renaming that carry the storage engine's
// side files, and fixed-length record files. Touches only the files it is
// named; every failure other than "no such file" throws PlatformFailure.
// New record files get the modes of platform/file_modes.h.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/failure.h"
#include "platform/file_modes.h"
#include "platform/side_files.h"

namespace shiptab {
namespace {

// Turns DOS-style names into absolute POSIX paths and works on the files behind them. The
// functions that take a DOS name pass it through ResolveDosPath first, which finds an existing
// file in whatever letter case or else settles the name a new one gets. Deleting and renaming
// treat the side files after the main file and then sync the directory. FixedRecordFile keeps one
// descriptor from Open to Close and turns 1-based record numbers into byte offsets.
[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw PlatformFailure(FailureFromErrno(error, false), what + ": " + std::strerror(error));
}

// Folds A to Z only, whatever the locale; the bytes of other characters stay as they are and so
// must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string CurrentDirectory() {
  // Given a null buffer, getcwd allocates one itself, which has to go back through free.
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) ThrowErrno(errno, "Cannot read the current directory");
  return cwd.get();
}

// The name a new file gets: lower case, except "LABELSET.DAT".
std::string NewFileName(std::string_view name) {
  if (SameIgnoringCase(name, "LABELSET.DAT")) return "LABELSET.DAT";
  return LowerText(name);
}

// The entry of `directory` that matches `name` ignoring case, or "" when none.
// Several matches: the exact spelling wins, then the lower-case one, then the
// smallest name, so the choice never depends on directory order.
std::string MatchInDirectory(const std::string& directory, const std::string& name) {
  DIR* dir = opendir(directory.c_str());
  // A directory that cannot be opened counts as holding no match, so ResolveDosPath falls back to
  // the new-file name.
  if (dir == nullptr) return "";
  std::string best;
  auto rank = [&](const std::string& candidate) {
    if (candidate == name) return 0;
    if (candidate == LowerText(name)) return 1;
    return 2;
  };
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (!SameIgnoringCase(candidate, name)) continue;
    // For "Rates.dat" with both "RATES.DAT" and "rates.dat" present the ranks are 2 and 1, so
    // "rates.dat" wins.
    if (best.empty() || rank(candidate) < rank(best) ||
        (rank(candidate) == rank(best) && candidate < best)) {
      best = candidate;
    }
  }
  closedir(dir);
  return best;
}

bool PathExists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as present
  // and can be renamed.
  return lstat(path.c_str(), &info) == 0;
}

std::string DirectoryOf(const std::string& path) { return DirectoryOfPath(path); }

// Makes a change to the directory holding `path` durable; a directory that
// cannot be synced is a failure of the change.
void SyncDirectoryOf(const std::string& path) {
  // The caller's errno is put back on both ways out; the error of the sync itself travels only in
  // the exception.
  int saved = errno;
  std::string error;
  if (!SyncDirectory(DirectoryOf(path), error)) {
    int failure = errno;
    errno = saved;
    throw PlatformFailure(FailureFromErrno(failure, false), error);
  }
  errno = saved;
}

// Removes `path`; a missing file is not a failure.
void RemoveIfPresent(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, "Cannot delete " + path);
}

void RemoveSideFiles(const std::string& path) {
  for (const char* suffix : kSideFileSuffixes) RemoveIfPresent(path + suffix);
}

// Renames without replacing: EEXIST when `to` exists.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS mean that the kernel or file system lacks this kind of rename, so the link
  // below is tried. Other errors, EEXIST among them, are final.
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // Without an atomic no-replace rename: a hard link fails on an existing target.
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  // Both names exist for a moment here. If the old one cannot be removed, the new one is taken
  // away again, and errno is restored because the second unlink may change it.
  if (unlink(from.c_str()) != 0) {
    int error = errno;
    unlink(to.c_str());
    errno = error;
    return -1;
  }
  return 0;
}

}  // namespace

// Trims outer blanks, turns backslashes into slashes and puts the current directory before a
// relative path. Only the last component is matched ignoring case; the directory part is used as
// spelled. In "/srv", " DATA\RATES.DAT " becomes "/srv/DATA/rates.dat" when that directory holds
// no match.
std::string ResolveDosPath(std::string_view dosName) {
  std::string name(dosName);
  size_t first = name.find_first_not_of(' ');
  size_t last = name.find_last_not_of(' ');
  name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  std::string directory;
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    directory = slash == 0 ? "/" : name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  if (directory.empty() || directory[0] != '/') {
    std::string cwd = CurrentDirectory();
    directory = directory.empty() ? cwd : cwd + "/" + directory;
  }
  std::string match = name.empty() ? "" : MatchInDirectory(directory, name);
  std::string leaf = match.empty() ? NewFileName(name) : match;
  return directory == "/" ? "/" + leaf : directory + "/" + leaf;
}

bool DosFileExists(std::string_view dosName) {
  struct stat info;
  std::string path = ResolveDosPath(dosName);
  // stat follows links, so a link to a missing file reports false, as does a directory.
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

FileIdentity DosFileIdentity(std::string_view dosName) {
  struct stat info;
  if (lstat(ResolveDosPath(dosName).c_str(), &info) != 0) return {};
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool DeleteDosFile(std::string_view dosName) {
  std::string path = ResolveDosPath(dosName);
  bool existed = true;
  if (unlink(path.c_str()) != 0) {
    if (errno != ENOENT) ThrowErrno(errno, "Cannot delete " + path);
    // A missing main file does not end the work: side files left under its name are still removed,
    // and only the result tells the difference.
    existed = false;
  }
  // Side files go after the file: left over, they are stale under any name.
  RemoveSideFiles(path);
  SyncDirectoryOf(path);
  return existed;
}

bool RenameDosFile(std::string_view from, std::string_view to) {
  std::string fromPath = ResolveDosPath(from);
  if (!PathExists(fromPath)) return false;
  std::string toPath = ResolveDosPath(to);
  // When one file matches both spellings, a change of case alone ends here and the name on disk
  // stays as it was.
  if (toPath == fromPath) return true;
  if (RenameNoReplace(fromPath, toPath) != 0) {
    int error = errno;
    if (error == EEXIST) {
      throw PlatformFailure(FailureKind::PathOrFileAccessError, "File already exists: " + toPath);
    }
    ThrowErrno(error, "Cannot rename " + fromPath);
  }
  // No main file stood under the new name, so side files found there are leftovers. They must go
  // before the loop, or one could end up beside a renamed file that has no such side file itself.
  RemoveSideFiles(toPath);
  for (const char* suffix : kSideFileSuffixes) {
    std::string side = fromPath + suffix;
    if (rename(side.c_str(), (toPath + suffix).c_str()) != 0 && errno != ENOENT) {
      ThrowErrno(errno, "Cannot rename " + side);
    }
  }
  SyncDirectoryOf(toPath);
  // A move between directories changes both of them, so the source directory needs its own sync.
  if (DirectoryOf(fromPath) != DirectoryOf(toPath)) SyncDirectoryOf(fromPath);
  return true;
}

// --- FixedRecordFile ------------------------------------------------------

FixedRecordFile::~FixedRecordFile() { Close(); }

// The source is left with descriptor -1, so its destructor does not close the file now owned here.
FixedRecordFile::FixedRecordFile(FixedRecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      recordLength_(std::exchange(other.recordLength_, 0)),
      path_(std::move(other.path_)) {}

FixedRecordFile& FixedRecordFile::operator=(FixedRecordFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    recordLength_ = std::exchange(other.recordLength_, 0);
    path_ = std::move(other.path_);
  }
  return *this;
}

void FixedRecordFile::Open(std::string_view dosName, uint32_t recordLength) {
  Close();
  if (recordLength == 0) throw PlatformFailure(FailureKind::BadRecordNumber, "Record length 0");
  std::string path = ResolveDosPath(dosName);
  // Never through a link: in a shared data directory anyone of the group
  // may have put one under the name, pointing at a file of this user's.
  int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = CreateFileWithOwnMode(path, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      try {
        SyncDirectoryOf(path);
      } catch (...) {
        close(fd);
        throw;
      }
    } else if (errno == EEXIST) {
      fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
  }
  if (fd < 0) ThrowErrno(errno, "Cannot open " + path);
  fd_ = fd;
  recordLength_ = recordLength;
  path_ = std::move(path);
}

void FixedRecordFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  recordLength_ = 0;
  path_.clear();
}

uint32_t FixedRecordFile::RecordCount() const {
  if (fd_ < 0) throw PlatformFailure(FailureKind::Other, "Bad file number");
  struct stat info;
  if (fstat(fd_, &info) != 0) ThrowErrno(errno, "Cannot read the size of " + path_);
  // Counts whole records only: 250 bytes with length 100 give 2, although Read(3) still returns
  // the last 50 bytes.
  return static_cast<uint32_t>(static_cast<uint64_t>(info.st_size) / recordLength_);
}

bool FixedRecordFile::Read(uint32_t number, void* buffer) const {
  if (fd_ < 0) throw PlatformFailure(FailureKind::Other, "Bad file number");
  if (number == 0) throw PlatformFailure(FailureKind::BadRecordNumber);
  auto* bytes = static_cast<char*>(buffer);
  // Widened to 64 bits before multiplying, so large files do not wrap at 4 GB. With length 100,
  // record 3 starts at byte 200.
  off_t offset = static_cast<off_t>(static_cast<uint64_t>(recordLength_) * (number - 1));
  size_t done = 0;
  while (done < recordLength_) {
    // pread may deliver less than asked, so the loop goes on from done until the record is full or
    // the file ends.
    ssize_t n = pread(fd_, bytes + done, recordLength_ - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "Cannot read " + path_);
    }
    if (n == 0) break;  // end of file
    done += static_cast<size_t>(n);
  }
  // A short last record is filled up with zero bytes; a record wholly past the end comes back as
  // all zeros with the result false.
  std::memset(bytes + done, 0, recordLength_ - done);
  return done > 0;
}

void FixedRecordFile::Write(uint32_t number, const void* buffer) {
  if (fd_ < 0) throw PlatformFailure(FailureKind::Other, "Bad file number");
  if (number == 0) throw PlatformFailure(FailureKind::BadRecordNumber);
  const auto* bytes = static_cast<const char*>(buffer);
  // A number beyond the end is allowed: the file grows, and the skipped records read as zeros.
  off_t offset = static_cast<off_t>(static_cast<uint64_t>(recordLength_) * (number - 1));
  size_t done = 0;
  while (done < recordLength_) {
    ssize_t n = pwrite(fd_, bytes + done, recordLength_ - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "Cannot write " + path_);
    }
    done += static_cast<size_t>(n);
  }
  // Write returns only after fsync has succeeded; an interrupted sync is repeated.
  while (fsync(fd_) != 0) {
    if (errno != EINTR) ThrowErrno(errno, "Cannot write " + path_);
  }
}

}  // namespace shiptab

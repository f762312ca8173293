// The resolver of served_directories.h: plain names, the walk beneath a
// served directory's descriptor (openat2, or O_NOFOLLOW one part at a
// time), and the *at() calls on the last part.
#include "recmgr/served_directories.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

namespace shiptab {
namespace recmgr {
namespace {

// Reaches files by absolute path while refusing symbolic links beneath the served directories.
// Each served directory is resolved and opened once; later calls check the path's text, pick the
// matching root and walk down from its descriptor. Parent does this for the other methods,
// returning the directory of the last part and that part's name, on which they then use an *at()
// call. They close that descriptor themselves and keep errno across the close. Names beginning
// with /proc/self/fd/ take a second route, through descriptors granted on the calling thread.
std::atomic<bool> gWalkOnly{false};
// Being per thread, the set needs no lock, and a grant made on one thread is unknown on another.
thread_local std::set<int> tGranted;  // directories opened by the record manager itself
constexpr char kOpenDirectoryPrefix[] = "/proc/self/fd/";
std::atomic<bool> gNoOpenat2{false};  // the kernel said ENOSYS once

// True when `path` is absolute and every part of it is a plain name.
bool PlainPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.size() == 1) return true;
  size_t at = 1;
  // The "<=" gives a trailing slash one more turn: for "/a/" the second turn starts at 3, the
  // size, finds an empty part and refuses. For "/a" the position becomes 3, past the size of 2,
  // and the loop ends.
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string_view part(path.data() + at, slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = slash + 1;
  }
  return true;
}

// Opens the directory `rest` (relative, plain) beneath `base` without
// following any link; -1 with errno set.
int OpenDirectoryBeneath(int base, const std::string& rest) {
  // A duplicate, so that the caller can close the result without closing the root's own
  // descriptor.
  if (rest.empty()) return fcntl(base, F_DUPFD_CLOEXEC, 0);
  if (!gWalkOnly && !gNoOpenat2) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, base, rest.c_str(), &how, sizeof how);
    // Only ENOSYS leads to the walk below. Any other error, such as ELOOP for a link, is the
    // kernel's answer and must not be retried another way.
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    gNoOpenat2 = true;
  }
  // The walk holds one descriptor at a time. For "a/b" it opens "a" from the copy of base, closes
  // the copy, then opens "b" from "a", so a directory already passed cannot be swapped for another
  // by renaming.
  int current = fcntl(base, F_DUPFD_CLOEXEC, 0);
  size_t at = 0;
  while (current >= 0 && at < rest.size()) {
    size_t slash = rest.find('/', at);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = rest.substr(at, slash - at);
    // O_DIRECTORY with O_NOFOLLOW: a link here fails (ENOTDIR), never followed.
    int next = openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int saved = errno;
    close(current);
    if (next < 0) {
      struct stat st{};
      // Looks at the failing part again to report a link as ELOOP, as openat2 does; otherwise the
      // error of openat stands.
      errno = fstatat(base, rest.substr(0, slash).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
                  ? ELOOP
                  : saved;
      return -1;
    }
    current = next;
    at = slash + 1;
  }
  return current;
}

// What is wrong with `st` as a file to serve; nullptr when nothing is.
const char* NotServable(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  // Another name may lie outside the served directories, where no check of this path would notice
  // it.
  if (st.st_nlink > 1) return "has other names (hard links)";
  return nullptr;
}

}  // namespace

Result<std::shared_ptr<ServedDirectories>> ServedDirectories::Open(const std::vector<std::string>& paths) {
  std::shared_ptr<ServedDirectories> served(new ServedDirectories());
  for (const std::string& given : paths) {
    if (given.empty() || given[0] != '/') return Status::InvalidArgument("--data needs an absolute path: " + given);
    char resolved[PATH_MAX];
    // Links in the configured path are followed here, this once. Later paths are compared with the
    // resolved name: if "/data" is a link to "/srv/data", only names under "/srv/data" match.
    if (!realpath(given.c_str(), resolved)) {
      return Status::NotFound("cannot use the data directory " + given + ": " + std::strerror(errno));
    }
    Root root;
    // "/" is kept as an empty string so that the prefix test in RootOf finds the slash right after
    // the root's name, as for other roots.
    root.path = std::strcmp(resolved, "/") == 0 ? "" : resolved;
    root.fd = open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root.fd < 0) {
      return Status::NotFound("cannot use the data directory " + given + ": " + std::strerror(errno));
    }
    served->roots_.push_back(root);
  }
  if (served->roots_.empty()) return Status::InvalidArgument("no data directory given");
  return served;
}

std::shared_ptr<ServedDirectories> ServedDirectories::AnyRealDirectory() {
  std::shared_ptr<ServedDirectories> served(new ServedDirectories());
  // The empty root path matches every absolute path. If the open fails, fd is -1 and Parent
  // refuses with EACCES.
  served->roots_.push_back(Root{"", open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)});
  return served;
}

ServedDirectories::~ServedDirectories() {
  for (const Root& root : roots_) {
    if (root.fd >= 0) close(root.fd);
  }
}

std::vector<std::string> ServedDirectories::Paths() const {
  std::vector<std::string> paths;
  for (const Root& root : roots_) paths.push_back(root.path.empty() ? "/" : root.path);
  return paths;
}

void ServedDirectories::UseWalkOnlyForTests(bool walkOnly) { gWalkOnly = walkOnly; }

const ServedDirectories::Root* ServedDirectories::RootOf(const std::string& path, std::string& rest) const {
  const Root* best = nullptr;
  for (const Root& root : roots_) {
    const std::string& p = root.path;
    // The character after the prefix must be a slash or the end: root "/srv/a" covers "/srv/a" and
    // "/srv/a/x" but not "/srv/ab".
    bool beneath = path.compare(0, p.size(), p) == 0 && (path.size() == p.size() || path[p.size()] == '/');
    // With nested roots the longest wins: given "/srv" and "/srv/a", the path "/srv/a/x" belongs
    // to "/srv/a" and leaves "x" as rest.
    if (beneath && (!best || p.size() > best->path.size())) best = &root;
  }
  if (best) rest = path.size() > best->path.size() ? path.substr(best->path.size() + 1) : "";
  return best;
}

void ServedDirectories::GrantOpenDirectory(int dirFd) { tGranted.insert(dirFd); }

// Returns a new descriptor the caller must close, or -1 with errno set. An empty leaf means that
// the path names a root or a granted directory itself, a case each caller has to handle.
int ServedDirectories::Parent(const std::string& path, std::string& leaf) const {
  if (path.compare(0, sizeof kOpenDirectoryPrefix - 1, kOpenDirectoryPrefix) == 0) {
    // "/proc/self/fd/N/NAME" of a directory granted on this thread.
    char* end = nullptr;
    long fd = std::strtol(path.c_str() + sizeof kOpenDirectoryPrefix - 1, &end, 10);
    struct stat st{};
    // NAME in it, or (no NAME) the directory itself, to be synced.
    bool itself = end && *end == '\0';
    // "/proc/self/fd/7/x" gives descriptor 7 and leaf "x", and "/proc/self/fd/7" the directory
    // itself. "/proc/self/fd/7/" is neither and is refused.
    leaf = end && *end == '/' ? std::string(end + 1) : "";
    bool plain = itself || (!leaf.empty() && leaf.find('/') == std::string::npos && leaf != "." && leaf != "..");
    if (!plain || !tGranted.count(static_cast<int>(fd)) || fstat(static_cast<int>(fd), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
      errno = EACCES;
      return -1;
    }
    return fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0);
  }
  std::string rest;
  const Root* root = PlainPath(path) ? RootOf(path, rest) : nullptr;
  if (!root || root->fd < 0) {
    errno = EACCES;
    return -1;
  }
  // For "a/b/c" the directory "a/b" is opened and "c" is left as leaf, unexamined, so each caller
  // decides how to treat it.
  size_t slash = rest.find_last_of('/');
  leaf = slash == std::string::npos ? rest : rest.substr(slash + 1);
  return OpenDirectoryBeneath(root->fd, slash == std::string::npos ? "" : rest.substr(0, slash));
}

// Ok does not mean that the file exists: a missing file or missing directory passes too. The
// answer holds for the moment of the call, and Open examines the file again on its descriptor.
Status ServedDirectories::CheckName(const std::string& path) const {
  if (!PlainPath(path)) return Status::Refused("the name is not a plain absolute path (\".\", \"..\" or an empty part)");
  std::string rest;
  if (!RootOf(path, rest)) return Status::Refused("outside the served data directories");
  std::string leaf;
  int dir = Parent(path, leaf);
  if (dir < 0) {
    if (errno == ENOENT) return Status::Ok();  // nothing there: nothing to reach
    return Status::Refused(errno == ELOOP || errno == ENOTDIR || errno == EXDEV
                               ? "a symbolic link or something not a directory on the way"
                               : std::string("its directory cannot be reached: ") + std::strerror(errno));
  }
  if (leaf.empty()) {
    close(dir);
    return Status::Refused("is a directory");
  }
  struct stat st{};
  int found = fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  int saved = errno;
  close(dir);
  if (found != 0) {
    if (saved == ENOENT) return Status::Ok();
    return Status::Refused(std::string("cannot be examined: ") + std::strerror(saved));
  }
  if (const char* wrong = NotServable(st)) return Status::Refused(wrong);
  return Status::Ok();
}

Status ServedDirectories::CheckDirectory(const std::string& path) const {
  std::string rest;
  if (!PlainPath(path) || !RootOf(path, rest)) return Status::Refused("outside the served data directories");
  std::string leaf;
  int dir = Parent(path, leaf);
  if (dir < 0) return Status::Refused("a symbolic link or something not a directory on the way");
  struct stat st{};
  // An empty leaf is the root, already opened as a directory. Unlike in CheckName, a missing name
  // is refused.
  bool real = leaf.empty() || (fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode));
  close(dir);
  return real ? Status::Ok() : Status::Refused("not a real directory");
}

int ServedDirectories::Open(const std::string& path, int flags, mode_t mode) const {
  std::string leaf;
  int dir = Parent(path, leaf);
  if (dir < 0) return -1;
  const bool readOnly = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT);
  // O_TRUNC waits until the file is known to be one to serve.
  const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  bool created = false;
  if (leaf.empty()) {
    // The descriptor from Parent is O_PATH and cannot be read or synced, so the directory is
    // opened anew through ".".
    fd = readOnly ? openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (!readOnly) errno = EISDIR;
  } else if (flags & O_CREAT) {
    // O_EXCL is tried first to learn whether this call made the file. On EEXIST the existing file
    // is opened without O_CREAT, unless the caller asked for O_EXCL.
    fd = openat(dir, leaf.c_str(), base | O_CREAT | O_EXCL, mode);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST && !(flags & O_EXCL)) fd = openat(dir, leaf.c_str(), base);
  } else {
    fd = openat(dir, leaf.c_str(), base);
  }
  int saved = errno;
  close(dir);
  if (fd < 0) {
    errno = saved;
    return -1;
  }
  struct stat st{};
  // Examines the open descriptor, not the name, so the file checked is the file returned even if
  // the name is replaced meanwhile.
  bool examined = fstat(fd, &st) == 0;
  bool directory = examined && S_ISDIR(st.st_mode);
  if (!examined || (NotServable(st) && !(directory && readOnly))) {
    close(fd);
    errno = directory ? EISDIR : EPERM;
    return -1;
  }
  if ((flags & O_TRUNC) && !directory && ftruncate(fd, 0) != 0) {
    saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  // O_NONBLOCK was added so that opening a FIFO could not hang before its type was known; it is
  // removed unless the caller asked for it.
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The mode given to openat is cut by the umask, while fchmod sets createdMode_ exactly. Files
  // that already existed keep their mode, and 0 turns this off.
  if (created && createdMode_) fchmod(fd, createdMode_);
  return fd;
}

int ServedDirectories::Stat(const std::string& path, struct stat& st) const {
  std::string leaf;
  int dir = Parent(path, leaf);
  if (dir < 0) return -1;
  // A link as the last part is described itself, not its target.
  int result = fstatat(dir, leaf.empty() ? "." : leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  int saved = errno;
  close(dir);
  errno = saved;
  return result;
}

int ServedDirectories::Unlink(const std::string& path) const {
  std::string leaf;
  int dir = Parent(path, leaf);
  if (dir < 0) return -1;
  // Without AT_REMOVEDIR a directory is not removed. A link or one of several hard links loses
  // just this name.
  int result = leaf.empty() ? (errno = EISDIR, -1) : unlinkat(dir, leaf.c_str(), 0);
  int saved = errno;
  close(dir);
  errno = saved;
  return result;
}

int ServedDirectories::Rename(const std::string& from, const std::string& to) const {
  std::string fromLeaf, toLeaf;
  int fromDir = Parent(from, fromLeaf);
  if (fromDir < 0) return -1;
  int toDir = Parent(to, toLeaf);
  if (toDir < 0 || fromLeaf.empty() || toLeaf.empty()) {
    // Picks the error before the closes below can change errno; an empty leaf on either side
    // counts as a directory.
    int saved = toDir < 0 ? errno : EISDIR;
    close(fromDir);
    if (toDir >= 0) close(toDir);
    errno = saved;
    return -1;
  }
  // Only a regular file moves, and only onto a regular file or a free name.
  struct stat st{};
  int result = -1;
  if (fstatat(fromDir, fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // The source must pass the full test, hard links included. The target need only be a regular
    // file or missing, since renaming replaces its name and leaves its other links alone.
    if (NotServable(st)) {
      errno = EPERM;
    } else if (fstatat(toDir, toLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
      errno = EPERM;
    } else {
      result = renameat(fromDir, fromLeaf.c_str(), toDir, toLeaf.c_str());
    }
  }
  int saved = errno;
  close(fromDir);
  close(toDir);
  errno = saved;
  return result;
}

int ServedDirectories::Access(const std::string& path, int mode) const {
  std::string leaf;
  int dir = Parent(path, leaf);
  if (dir < 0) return -1;
  // AT_EACCESS asks with the effective ids, the ones an open would use, where plain access() takes
  // the real ones.
  int result = faccessat(dir, leaf.empty() ? "." : leaf.c_str(), mode, AT_SYMLINK_NOFOLLOW | AT_EACCESS);
  int saved = errno;
  close(dir);
  errno = saved;
  return result;
}

}  // namespace recmgr
}  // namespace shiptab

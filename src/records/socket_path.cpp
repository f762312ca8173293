// The record manager's socket path and the checks on its directory and on
// the process behind it.
#include "records/socket_path.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace shiptab {
namespace {

// Works out where the record manager's socket lies, prepares its directory for the serving side
// and checks directory, socket and peer for the client side. A server uses one of three
// preparations: private to its user, shared with a group, or handed over to another user. A client
// calls CheckSocketForClient before connecting and passes the owner it reports to CheckServerPeer
// once connected. An environment variable set to an empty string counts as unset throughout.
const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The uid named by SHIPTAB_RECMGR_OWNER (a number or a user name), or -1.
long ExpectedOwnerFromEnv() {
  const char* value = NonEmptyEnv("SHIPTAB_RECMGR_OWNER");
  if (!value) return -1;
  char* end = nullptr;
  long number = std::strtol(value, &end, 10);
  // The whole value must be digits to count as a uid: "1001" is taken as it is, while "12ab" stops
  // at the "a" and is looked up as a user name.
  if (end && *end == '\0' && number >= 0) return number;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // getpwnam_r also returns 0 when there is no such user, leaving `found` null, so both are
  // tested.
  if (getpwnam_r(value, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_uid;
  return -1;
}

// The uid of the record manager's system user, or -1 when there is none.
long RecordManagerUserUid() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwnam_r(kRecordManagerUser, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_uid;
  return -1;
}

bool TrustedOwner(uid_t uid) {
  if (uid == geteuid() || uid == 0) return true;
  long expected = ExpectedOwnerFromEnv();
  // An owner resolved from the environment replaces the record manager's system user; the two are
  // not accepted side by side.
  if (expected >= 0) return uid == static_cast<uid_t>(expected);
  long system = RecordManagerUserUid();
  return system >= 0 && uid == static_cast<uid_t>(system);
}

}  // namespace

// The first variable is the complete socket path, the second only a base directory. With neither
// set, uid 1000 gets /tmp/shiptab-1000/recmgr.sock, so users do not share a directory.
std::string RecordManagerSocketPath() {
  if (const char* socket = NonEmptyEnv("SHIPTAB_RECMGR_SOCKET")) return socket;
  if (const char* runtime = NonEmptyEnv("XDG_RUNTIME_DIR")) {
    return std::string(runtime) + "/shiptab/recmgr.sock";
  }
  return "/tmp/shiptab-" + std::to_string(geteuid()) + "/recmgr.sock";
}

// "/run/x/recmgr.sock" gives "/run/x", "/recmgr.sock" gives "/", and a bare "recmgr.sock" gives
// the current directory.
std::string SocketDirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

// Makes the socket's directory `dir` with `mode` when it is missing and
// checks that it is a real directory of this user; `st` receives its status.
bool MakeOwnDirectory(const std::string& dir, mode_t mode, struct stat& st, std::string& error) {
  // Only the last path component is created, so the parent must exist. A directory already there
  // keeps its mode, which is why the callers check or set it afterwards.
  if (mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) {
    error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  // lstat reports on a link itself; stat would follow it and the link test below could never be
  // true.
  if (lstat(dir.c_str(), &st) != 0) {
    error = "cannot examine " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    error = dir + " is a symbolic link, not a directory";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = dir + " is not a directory";
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = dir + " belongs to another user";
    return false;
  }
  return true;
}

}  // namespace

bool PrepareSocketDirectory(const std::string& socketPath, std::string& error) {
  std::string dir = SocketDirectoryOf(socketPath);
  struct stat st{};
  if (!MakeOwnDirectory(dir, 0700, st, error)) return false;
  // Any group or other bit fails: 0750 leaves 050 and is refused, 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    error = dir + " is open to other users (its mode must be 0700)";
    return false;
  }
  return true;
}

bool PrepareSharedSocketDirectory(const std::string& socketPath, gid_t group, std::string& error) {
  std::string dir = SocketDirectoryOf(socketPath);
  struct stat st{};
  if (!MakeOwnDirectory(dir, 0750, st, error)) return false;
  // The uid -1 leaves the owner as it is. The chmod is needed even for a new directory, because
  // the umask may have cut mkdir's mode and the set-group-ID bit, which passes the group on to
  // files made inside, was not asked for there.
  if ((st.st_gid != group && chown(dir.c_str(), static_cast<uid_t>(-1), group) != 0) ||
      chmod(dir.c_str(), 02750) != 0) {
    error = "cannot give " + dir + " its group and mode 2750: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool HandSharedSocketDirectory(const std::string& socketPath, uid_t owner, gid_t group, std::string& error) {
  std::string dir = SocketDirectoryOf(socketPath);
  if (mkdir(dir.c_str(), 0750) != 0 && errno != EEXIST) {
    error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  // From here on the work goes through the descriptor, so the checks and the changes concern one
  // and the same directory even if the path is renamed meanwhile.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0) {
    // errno is read before close, which may change it.
    error = dir + (errno == ENOTDIR || errno == ELOOP ? " is not a real directory" : ": " + std::string(std::strerror(errno)));
    if (fd >= 0) close(fd);
    return false;
  }
  // Root's ownership is the state before the handover and `owner` the state after an earlier one,
  // so repeating the call works.
  if (st.st_uid != 0 && st.st_uid != owner) {
    close(fd);
    error = dir + " belongs to another user";
    return false;
  }
  bool handed = fchown(fd, owner, group) == 0 && fchmod(fd, 02750) == 0;
  // What an earlier record manager left there, if it ran as root.
  const std::string base = socketPath.substr(dir.size() + 1);
  for (const std::string& name : {base, base + ".lock"}) {
    struct stat left{};
    // Testing `handed` first skips the remaining file calls after a failure, which keeps errno for
    // the message below. A missing file is no failure, and anything but a regular file or a socket
    // is left alone.
    if (handed && fstatat(fd, name.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(left.st_mode) || S_ISSOCK(left.st_mode))) {
      handed = fchownat(fd, name.c_str(), owner, group, AT_SYMLINK_NOFOLLOW) == 0;
    }
  }
  if (!handed) error = "cannot hand " + dir + " to the record manager's user: " + std::strerror(errno);
  close(fd);
  return handed;
}

// `owner` is set only on success. A missing directory gets a reason without the "refused:" that
// the other failures begin with.
bool CheckSocketForClient(const std::string& socketPath, uid_t& owner, std::string& reason) {
  std::string dir = SocketDirectoryOf(socketPath);
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) {
    reason = "the record manager's directory " + dir + " is missing";
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    reason = "refused: the record manager's directory " + dir + " is a symbolic link";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    reason = "refused: " + dir + " is not a directory";
    return false;
  }
  if (!TrustedOwner(st.st_uid)) {
    reason = "refused: " + dir + " belongs to uid " + std::to_string(st.st_uid) +
             ", not to this user, root or SHIPTAB_RECMGR_OWNER";
    return false;
  }
  // Nobody but the owner may rename or replace the socket: a shared
  // directory lets its group in (2750), never write.
  if (st.st_mode & (S_IWOTH | S_IWGRP)) {
    reason = "refused: " + dir + " is writable by other users";
    return false;
  }
  struct stat socketStat{};
  // A missing socket passes: the directory is in order, and the later connect will find that
  // nobody is listening.
  if (lstat(socketPath.c_str(), &socketStat) == 0) {
    if (S_ISLNK(socketStat.st_mode)) {
      reason = "refused: " + socketPath + " is a symbolic link";
      return false;
    }
    if (!S_ISSOCK(socketStat.st_mode)) {
      reason = "refused: " + socketPath + " is not a socket";
      return false;
    }
  }
  // This is the directory's owner; the socket's own uid is not looked at.
  owner = st.st_uid;
  return true;
}

// `fd` must be connected already, since the kernel then supplies the uid of the process at the
// other end. With owner 998 and a client running as 1000, peers 998, 1000 and 0 pass and 1001 is
// refused.
bool CheckServerPeer(int fd, uid_t owner, std::string& reason) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    reason = "refused: cannot tell who serves the record manager's socket: " + std::string(std::strerror(errno));
    return false;
  }
  if (peer.uid != geteuid() && peer.uid != 0 && peer.uid != owner) {
    reason = "refused: the record manager's socket is served by uid " + std::to_string(peer.uid) +
             " (pid " + std::to_string(peer.pid) + "), not by this user or the socket's owner";
    return false;
  }
  return true;
}

}  // namespace shiptab

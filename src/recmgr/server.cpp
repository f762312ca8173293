// The server's socket, lock, poll loop and frame handling.
#include "recmgr/server.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "recmgr/confined_files.h"
#include "records/record_manager_protocol.h"
#include "records/record_manager_status.h"
#include "records/snapshot_request.h"
#include "records/socket_path.h"

namespace shiptab {
namespace recmgr {

namespace {

namespace proto = rm_protocol;
using std::chrono::milliseconds;

constexpr size_t kReadChunk = 65536;
// Once the engine has been asked to stop, the loop stays up to 5 s for clients to take answers
// already written; Finished ends it sooner when none is left.
constexpr int kStopGraceMs = 5000;
constexpr int kBacklog = 128;
// Lines of one kind logged per minute before the rest are only counted.
constexpr int kLinesPerMinute = 5;
constexpr auto kLogWindow = std::chrono::minutes(1);

// False when the path and its closing NUL do not both fit. With the 108 bytes Linux gives
// sun_path, a path of 107 bytes passes and one of 108 is refused rather than cut, since a cut path
// would name another socket. The structure is zeroed first because callers pass its whole size to
// connect and bind.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

enum class Listener { kNone, kTrusted, kUntrusted };

// Who answers on the socket at `path`: nobody, a record manager of this
// user, root or `owner`, or a process of someone else (`reason` says who).
Listener WhoListens(const std::string& path, uid_t owner, std::string& reason) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return Listener::kNone;
  // Non-blocking, so that a listener whose queue is full yields EAGAIN at once instead of holding
  // up the start. A socket file with no process behind it fails with another error and counts as
  // nobody.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Listener::kNone;
  int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  Listener who = Listener::kNone;
  if (result == 0 || errno == EAGAIN) {
    // EAGAIN: its queue is full, so it listens; who it is stays unknown.
    who = result != 0 || CheckServerPeer(fd, owner, reason) ? Listener::kTrusted : Listener::kUntrusted;
  }
  close(fd);
  return who;
}

// One line: the event and the descriptors in use against the limit.
std::string DescriptorLimitText() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return "descriptor limit reached (" + std::to_string(limit.rlim_cur) + ")";
}

// "10", "0.3": a time-out in seconds for the log.
std::string SecondsText(std::chrono::milliseconds time) {
  // Whole seconds, then one digit cut off rather than rounded: 10000 ms gives "10", 300 ms gives
  // "0.3" and 1250 ms gives "1.2".
  std::string text = std::to_string(time.count() / 1000);
  if (time.count() % 1000) text += "." + std::to_string(time.count() % 1000 / 100);
  return text;
}

// A name a client sent, as one piece of a log line: a control byte or a
// backslash written as an escape, so that no name starts a line of its own.
std::string LoggedName(std::string_view name) {
  std::string text;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\\') {
      text += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      // Four characters and the NUL: byte 0x1b becomes \x1b. The cast to unsigned above keeps
      // bytes from 0x80 up out of this branch, so UTF-8 names are logged as they came.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

// The user's name and uid for the log: "alice (uid 1001)".
std::string UserText(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // The name is copied into the string while `buffer` still holds it. When the lookup fails or
  // finds no user, the line carries the uid alone, so logging does not depend on the user
  // database.
  std::string name = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found
                         ? std::string(found->pw_name) + " "
                         : "";
  return name + "(uid " + std::to_string(uid) + ")";
}

enum class Membership { kMember, kNotMember, kUnknown };

// Whether the user `uid`, by the group database, belongs to `group`;
// kUnknown with `error` set when the databases cannot be read (no
// descriptor left, say), which is no answer about the user.
Membership UserInGroup(uid_t uid, gid_t group, std::string& error) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // A lookup can return 0 with no entry both for an unknown user and for a failure left in errno.
  // Clearing errno first lets the next test tell them apart; a stale value would turn an unknown
  // user into kUnknown.
  errno = 0;
  int failed = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
  if (failed != 0 || (!found && errno != 0 && errno != ENOENT)) {
    error = std::strerror(failed ? failed : errno);
    return Membership::kUnknown;
  }
  if (!found) return Membership::kNotMember;
  if (found->pw_gid == group) return Membership::kMember;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // When the array is too small, getgrouplist returns -1 and leaves the number needed in `count`.
  // A user in 80 groups fails here with count 80, the array grows to 80, and the second call fills
  // it.
  if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return Membership::kNotMember;
  }
  // Cut to the entries really filled in. The array starts as 64 zeros, so for a user in 3 groups
  // the 61 left over would otherwise match a search for group 0.
  groups.resize(static_cast<size_t>(count));
  return std::find(groups.begin(), groups.end(), group) != groups.end() ? Membership::kMember
                                                                         : Membership::kNotMember;
}

}  // namespace

// One client's socket and the state of its single exchange. `in` holds at most one request frame,
// since ReadFrom drops a client that sends more, and it stays whole while the request is held so
// that Serve can run it again. The answer bytes from `sent` to the end of `out` are still to go;
// the two being equal means nothing is pending. After Drop the entry stays in connections_ with
// `closed` set until Run erases it.
struct Server::Connection {
  int fd = -1;
  ClientId client = 0;
  uid_t uid = 0;  // the peer's
  std::string user;  // its name and uid, for the log
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  size_t sent = 0;
  bool closed = false;
  // A frame is under way (begun, not complete) or an answer is not taken
  // yet; since when. The frame time-out counts from there.
  bool waiting = false;
  Clock::time_point since;
  // A request held back for another client's lock or transaction.
  bool held = false;
  // Body length of the held frame, without its prefix; RetryHeld hands it back to Serve.
  size_t heldBody = 0;
  Clock::time_point heldUntil;
};

// The pipe lets RequestStop wake a sleeping poll. The constructor cannot report a failure to make
// it, so Listen looks at wakeRead_ and refuses then. The engine's log callback keeps `this`, so
// the server must stay at its address while the engine lives. It passes the text as its own kind,
// so each distinct message gets a window of its own.
Server::Server(int logFd, std::unique_ptr<StorageBackend> backend)
    : logFd_(logFd), engine_(std::move(backend)), limits_(engine_, ClientLimitOptions{}) {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
  engine_.SetLog([this](const std::string& text) { LogLimited(text, text); });
}

Server::~Server() {
  for (auto& connection : connections_) {
    if (connection->fd >= 0) close(connection->fd);
  }
  connections_.clear();
  {
    // Run's own scope has ended by now, so closing the engine's files gets a new one: whatever it
    // opens by name meanwhile stays beneath the served directories. After a normal Run the engine
    // was already closed once.
    ConfinedFilesScope confined(served_.get());
    engine_.CloseAll();
  }
  CloseListener();
  if (spareFd_ >= 0) close(spareFd_);
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

// Must come before Listen or Adopt, which read the group, the data directories and the shared flag
// from options_. Whatever the caller put in limits.perUser is overwritten: limits go by user
// exactly when the record manager is shared.
void Server::Configure(const ServerOptions& options) {
  options_ = options;
  ClientLimitOptions limits = options.limits;
  limits.perUser = options.shared;
  limits_.Configure(limits);
}

void Server::Log(const std::string& text) const {
  if (logFd_ < 0) return;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // Stamp, text and newline are joined first and go out in a single write, so a line is not handed
  // over in pieces. A failed write is ignored: a full disk must not stop the service.
  std::string line = std::string(stamp) + " recmgr[" + std::to_string(getpid()) + "]: " + text + "\n";
  ssize_t ignored = write(logFd_, line.data(), line.size());
  (void)ignored;
}

// `kind` picks the window and `text` is what is written, so lines that differ only in a descriptor
// or a name count together. With 8 events of a kind inside a minute, the first 5 are logged and 3
// counted; the first event after the minute, or FlushLogWindows if it comes sooner, reports "3
// more times".
void Server::LogLimited(const std::string& kind, const std::string& text) {
  Clock::time_point now = Clock::now();
  LogWindow& window = logWindows_[kind];
  if (window.lines == 0 || now - window.start >= kLogWindow) {
    if (window.suppressed) {
      Log(kind + " (" + std::to_string(window.suppressed) + " more times in the last minute)");
    }
    window = LogWindow{now, 0, 0};
  }
  if (++window.lines <= kLinesPerMinute) {
    Log(text);
  } else {
    ++window.suppressed;
  }
}

// Reports and removes windows that have run out, so that a count appears even when no further
// event of its kind comes, and the map does not keep old kinds. `all` closes the running ones too,
// which Run uses before its last line.
void Server::FlushLogWindows(Clock::time_point now, bool all) {
  for (auto it = logWindows_.begin(); it != logWindows_.end();) {
    LogWindow& window = it->second;
    if (all || now - window.start >= kLogWindow) {
      if (window.suppressed) {
        Log(it->first + " (" + std::to_string(window.suppressed) + " more times in the last minute)");
      }
      it = logWindows_.erase(it);
    } else {
      ++it;
    }
  }
}

// Looks for a running record manager, prepares the directory, takes the lock, looks again, and
// only then replaces the socket. The second look is needed because another process may have
// started between the first one and the lock. On failure the descriptors opened so far stay in
// their members, and CloseListener releases them.
Server::ListenResult Server::Listen(const std::string& socketPath, std::string& message) {
  if (wakeRead_ < 0) {
    message = "cannot make a pipe: " + std::string(std::strerror(errno));
    return ListenResult::kFailed;
  }
  sockaddr_un address;
  if (!FillAddress(socketPath, address)) {
    message = "socket path too long: " + socketPath;
    return ListenResult::kFailed;
  }
  // A record manager that a client would trust already answers there: it
  // runs (a desk's own start finds the shared one so).
  uid_t owner = 0;
  std::string who;
  if (CheckSocketForClient(socketPath, owner, who) && WhoListens(socketPath, owner, who) == Listener::kTrusted) {
    return ListenResult::kAlreadyRunning;
  }
  bool prepared = options_.shared ? PrepareSharedSocketDirectory(socketPath, options_.group, message)
                                  : PrepareSocketDirectory(socketPath, message);
  if (!prepared) return ListenResult::kFailed;

  std::string lockPath = socketPath + ".lock";
  // The lock file is left in place at the end. If it were removed, one process could hold a lock
  // on the removed file while another locked a new one of the same name. O_NOFOLLOW refuses a link
  // put there instead of it.
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) {
    message = "cannot open " + lockPath + ": " + std::strerror(errno);
    return ListenResult::kFailed;
  }
  // LOCK_NB because the holder keeps the lock as long as it runs: waiting here would hang the
  // start. EWOULDBLOCK therefore means another holder and is judged after the second look; other
  // errors are real failures.
  bool locked = flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
  if (!locked && errno != EWOULDBLOCK) {
    message = "cannot lock " + lockPath + ": " + std::strerror(errno);
    return ListenResult::kFailed;
  }
  Listener listener = WhoListens(socketPath, geteuid(), who);
  if (listener == Listener::kUntrusted) {
    message = "not starting: " + who;
    return ListenResult::kFailed;
  }
  // The lock lies in a directory only this user can write to: its holder
  // is a record manager of this user, perhaps still starting.
  if (!locked || listener == Listener::kTrusted) return ListenResult::kAlreadyRunning;
  unlink(socketPath.c_str());  // a socket left by a record manager that died

  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    message = "cannot make a socket: " + std::string(std::strerror(errno));
    return ListenResult::kFailed;
  }
  mode_t socketMode = options_.shared ? 0660 : 0600;
  // bind creates the socket file with mode 0777 less the umask, so the umask is set to the
  // complement: 0660 gives 0117 and 0600 gives 0177. The file is thus never open to others, not
  // even between bind and chmod. The umask belongs to the whole process and is put back at once.
  mode_t previous = umask(0777 & ~socketMode);
  int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(previous);
  if (bound != 0 || listen(listenFd_, kBacklog) != 0) {
    message = "cannot listen on " + socketPath + ": " + std::strerror(errno);
    close(listenFd_);
    listenFd_ = -1;
    return ListenResult::kFailed;
  }
  chmod(socketPath.c_str(), socketMode);
  if (options_.shared && chown(socketPath.c_str(), static_cast<uid_t>(-1), options_.group) != 0) {
    message = "cannot give " + socketPath + " the group " + options_.groupName + ": " + std::strerror(errno);
    close(listenFd_);
    listenFd_ = -1;
    unlink(socketPath.c_str());
    return ListenResult::kFailed;
  }
  // Device and inode identify this very socket file; CloseListener compares them before it removes
  // the path, in case something else has taken the name since.
  struct stat st{};
  if (stat(socketPath.c_str(), &st) == 0) {
    socketDevice_ = st.st_dev;
    socketInode_ = st.st_ino;
  }
  socketPath_ = socketPath;
  owner_ = getpid();
  return FinishListening(message);
}

// Takes a listening socket that another process made. No lock is taken and the socket file is left
// alone at the end, since `adopted_` marks both the path and its life as the giver's. The
// descriptor belongs to the server once it is stored in listenFd_; a refusal before that leaves it
// with the caller.
Server::ListenResult Server::Adopt(int fd, std::string& message) {
  int accepting = 0, domain = 0, type = 0;
  socklen_t length = sizeof accepting;
  bool listening = getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) == 0 && accepting;
  length = sizeof domain;
  bool unixDomain = getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX;
  length = sizeof type;
  bool stream = getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
  if (!listening || !unixDomain || !stream) {
    message = "descriptor " + std::to_string(fd) + " is not a listening Unix stream socket";
    return ListenResult::kFailed;
  }
  int flags = fcntl(fd, F_GETFL);
  // Accept loops until accept4 reports EAGAIN, so a blocking listener would hang the whole server
  // after the last waiting client. The flags are set here because an inherited descriptor may lack
  // them.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    message = "cannot prepare descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
    return ListenResult::kFailed;
  }
  sockaddr_un address{};
  socklen_t addressLength = sizeof address;
  // An abstract or unnamed socket has a zero first byte and no path to show, so the descriptor
  // number stands in for it in the log.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0 && address.sun_path[0]) {
    socketPath_ = address.sun_path;
  } else {
    socketPath_ = "descriptor " + std::to_string(fd);
  }
  listenFd_ = fd;
  adopted_ = true;
  owner_ = getpid();
  return FinishListening(message);
}

// The part Listen and Adopt share: everything Run needs beyond the socket. Run relies on served_
// being set here, so it must not be called after a result other than kListening.
Server::ListenResult Server::FinishListening(std::string& message) {
  // One descriptor kept for refusing clients once the others are used up.
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (spareFd_ < 0) {
    message = "cannot open /dev/null: " + std::string(std::strerror(errno));
    return ListenResult::kFailed;
  }
  if (options_.dataDirectories.empty()) {
    if (options_.shared) {
      message = "a shared record manager needs its data directories (--data DIR)";
      return ListenResult::kFailed;
    }
    served_ = ServedDirectories::AnyRealDirectory();
  } else {
    auto opened = ServedDirectories::Open(options_.dataDirectories);
    if (!opened.ok()) {
      message = opened.status().message();
      return ListenResult::kFailed;
    }
    served_ = std::move(opened.value());
  }
  // Matches the modes Listen gives the socket: in a shared record manager new files are open to
  // the group, otherwise to the owner alone, whatever umask the process was started with.
  served_->SetCreatedMode(options_.shared ? 0660 : 0600);
  if (!InstallConfinedVfs()) {
    message = "cannot confine SQLite's files to the data directories";
    return ListenResult::kFailed;
  }
  return ListenResult::kListening;
}

// The flag is set before the byte is written, so the loop sees it once woken. If the request falls
// between Finished and poll, the byte waits in the pipe and poll returns at once. A full pipe can
// be ignored, as a wake-up is then already pending.
void Server::RequestStop() {
  stopRequested_ = true;
  char byte = 1;
  ssize_t ignored = write(wakeWrite_, &byte, 1);
  (void)ignored;
}

// Milliseconds until the nearest deadline: a stalled frame or answer, the end of an accept pause,
// a log window with lines to report, or a client limit. -1 sleeps until something happens. While
// stopping it is at most 100, so that Run notices its stop deadline.
int Server::PollTimeoutMs(Clock::time_point now) const {
  Clock::time_point next = Clock::time_point::max();
  for (const auto& connection : connections_) {
    if (connection->waiting) next = std::min(next, connection->since + milliseconds(options_.frameTimeoutMs));
  }
  if (acceptPausedUntil_ > now) next = std::min(next, acceptPausedUntil_);
  for (const auto& [kind, window] : logWindows_) {
    if (window.suppressed) next = std::min(next, window.start + kLogWindow);
  }
  next = std::min(next, limits_.NextDeadline());
  if (next == Clock::time_point::max()) return stopping_ ? 100 : -1;
  // The cast cuts off the fraction, so 1 is added lest poll wake just before the deadline and
  // spin: 250.4 ms left gives 251. A deadline already past is clamped to 0, and one three minutes
  // away to 60000, after which the time is worked out again.
  auto left = std::chrono::duration_cast<milliseconds>(next - now).count() + 1;
  int ms = static_cast<int>(std::clamp<long long>(left, 0, 60000));
  return stopping_ ? std::min(ms, 100) : ms;
}

// Held requests are not touched: ReadFrom clears `waiting` once a frame is complete, and their
// time runs by heldUntil instead. Unsent answer bytes tell an untaken answer from half a frame.
void Server::DropStalled(Clock::time_point now) {
  for (auto& connection : connections_) {
    if (connection->closed || !connection->waiting) continue;
    if (now - connection->since < milliseconds(options_.frameTimeoutMs)) continue;
    if (connection->sent < connection->out.size()) {
      Drop(*connection, "the answer was not taken within the time-out");
    } else {
      Drop(*connection, "half a frame stalled past the time-out");
    }
  }
}

// The single-threaded loop: build the poll set, wait, serve, apply the time-outs, then accept.
// Returns 1 without a listener or when poll fails, 0 after a stop. Listen or Adopt must have
// returned kListening.
int Server::Run() {
  if (listenFd_ < 0) return 1;
  owner_ = getpid();  // the process that serves removes the socket at the end
  // Every file opened by name from here on stays beneath the served directories.
  ConfinedFilesScope confined(served_.get());
  std::string directories;
  for (const std::string& path : served_->Paths()) directories += (directories.empty() ? "" : ", ") + path;
  Log("listening on " + socketPath_ + (adopted_ ? " (handed over by the service manager)" : "") +
      (options_.shared ? ", serving the group " + options_.groupName + " in " + directories : ""));
  auto stopDeadline = Clock::time_point::max();
  std::vector<pollfd> fds;
  while (!Finished(stopDeadline)) {
    Clock::time_point now = Clock::now();
    const int timeout = FillPollSet(fds, now);
    const int ready = WaitForEvents(fds, timeout);
    if (ready < 0) {
      // A signal ended the wait and `revents` mean nothing. Starting over also looks at the stop
      // flag, which a signal may have been about.
      if (errno == EINTR) continue;
      Log("poll failed: " + std::string(std::strerror(errno)));
      return 1;
    }
    // Emptied completely, because poll reports a pipe as readable as long as a byte is left in it
    // and the loop would no longer sleep. The read end is non-blocking, which ends the inner loop.
    if (fds[0].revents) {
      char drain[64];
      while (read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    ServeConnections(fds, stopDeadline);
    now = Clock::now();
    DropStalled(now);
    AbortIdleTransactions(now);
    FlushLogWindows(now, false);
    // Dropped entries are removed only after all connections were served, since ServeConnections
    // pairs them with `fds` by index. Accept comes after this for the same reason: it appends
    // connections that have no entry in this round's set.
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) { return c->closed; });
    if (fds[1].revents & POLLIN) Accept();
  }
  // Files first, then the socket and the lock; clients see their
  // connection end only when a new record manager may already start.
  engine_.CloseAll();
  CloseListener();
  for (auto& connection : connections_) {
    close(connection->fd);
    connection->fd = -1;
  }
  connections_.clear();
  FlushLogWindows(Clock::now(), true);
  Log("stopped");
  return 0;
}

// RequestStop ends the loop at once, even with answers untaken. A stop through the engine waits
// until no answer is pending or the deadline has passed, so that the client that asked for it can
// still get its reply.
bool Server::Finished(Clock::time_point stopDeadline) const {
  if (stopRequested_) return true;
  if (!stopping_) return false;
  bool pending = false;
  for (auto& connection : connections_) pending = pending || connection->sent < connection->out.size();
  return !pending || Clock::now() > stopDeadline;
}

// Entry 0 is the wake-up pipe, entry 1 the listener, and connection i is entry i + 2. A listener
// that is paused keeps its entry with no events, so the indexes hold.
int Server::FillPollSet(std::vector<pollfd>& fds, Clock::time_point now) {
  bool accepting = !stopping_ && acceptPausedUntil_ <= now;
  fds.clear();
  fds.push_back({wakeRead_, POLLIN, 0});
  fds.push_back({listenFd_, static_cast<short>(accepting ? POLLIN : 0), 0});
  // Before the connections are entered, because a retry can finish a request, leave an answer to
  // send or drop the client, and the events below must show that. A dropped one has descriptor -1,
  // which poll skips.
  int heldMs = RetryHeld();
  for (auto& connection : connections_) {
    // A client is either sent to or read from, not both. While its answer is pending no further
    // request is read, and while stopping none is read at all.
    short events = connection->sent < connection->out.size() ? POLLOUT : (stopping_ ? 0 : POLLIN);
    if (connection->held) events = 0;  // no answer yet; a hang-up still shows
    fds.push_back({connection->fd, events, 0});
  }
  int timeout = PollTimeoutMs(now);
  // A negative time-out means no limit, so it cannot go through min: -1 with a held request due in
  // 40 ms must give 40, not -1.
  if (heldMs >= 0) timeout = timeout < 0 ? heldMs : std::min(timeout, heldMs);
  return timeout;
}

int Server::WaitForEvents(std::vector<pollfd>& fds, int timeout) {
  int ready = 0;
  // Just after an answer: look without sleeping for a moment (bounded,
  // so an idle record manager uses no processor), each look giving way
  // to a process waiting for this processor (the client may share it).
  const bool spun = Clock::now() < lookAgainUntil_;
  while (Clock::now() < lookAgainUntil_ && (ready = poll(fds.data(), fds.size(), 0)) == 0) sched_yield();
  // Cleared, so that the next round sleeps unless Serve has answered something in between. A look
  // that found nothing is reported to nextRequestSpin_, which sets the length of the next one.
  lookAgainUntil_ = {};
  if (spun && ready == 0) nextRequestSpin_.Missed(0);
  if (ready == 0) ready = poll(fds.data(), fds.size(), timeout);
  return ready;
}

void Server::ServeConnections(const std::vector<pollfd>& fds, Clock::time_point& stopDeadline) {
  // Their indexes in `fds` follow the order of connections_.
  size_t count = connections_.size();
  for (size_t i = 0; i < count; ++i) {
    Connection& connection = *connections_[i];
    short revents = fds[i + 2].revents;
    if (!revents || connection.closed) continue;
    if (revents & POLLOUT) Flush(connection);
    if (!connection.closed && (revents & (POLLIN | POLLHUP | POLLERR))) {
      if (connection.sent < connection.out.size()) {
        // The peer is gone, so the rest of the answer cannot be delivered. The empty reason closes
        // the connection without a log line.
        if (revents & (POLLHUP | POLLERR)) Drop(connection, "");
      } else {
        ReadFrom(connection);
      }
    }
    // Looked at after each connection, since serving any of them may have run the stop. The
    // `stopping_` test keeps the deadline from moving on later rounds.
    if (engine_.stopRequested() && !stopping_) {
      stopping_ = true;
      stopDeadline = Clock::now() + milliseconds(kStopGraceMs);
      Log("stop requested");
    }
  }
}

// May be called repeatedly; closed descriptors are set to -1. The path is removed only by the
// process that owns it, for a socket that was not adopted, and while it is still the same file.
// The lock goes last: until then a new record manager cannot put its own socket there.
void Server::CloseListener() {
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    struct stat st{};
    if (!adopted_ && owner_ == getpid() && stat(socketPath_.c_str(), &st) == 0 && st.st_dev == socketDevice_ &&
        st.st_ino == socketInode_) {
      unlink(socketPath_.c_str());
    }
  }
  if (lockFd_ >= 0) {
    close(lockFd_);
    lockFd_ = -1;
  }
}

// Sets `uid` and `who` for the caller's log and limits. This server's own user passes first; a
// per-user record manager takes nobody else. A shared one also takes root, a peer whose primary
// group is the served one, and members by the group database.
bool Server::PeerAllowed(int fd, uid_t& uid, std::string& who) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    who = "a client whose credentials cannot be read";
    return false;
  }
  uid = peer.uid;
  who = "a client of uid " + std::to_string(peer.uid) + " (pid " + std::to_string(peer.pid) + ")";
  if (peer.uid == geteuid()) return true;
  if (!options_.shared) return false;
  // Checked on every connection, so that a user taken out of the group is
  // refused from then on.
  if (peer.uid == 0 || peer.gid == options_.group) return true;
  // The group database needs a descriptor: the spare one is lent to it, so
  // that a full table of descriptors is not taken for a refusal.
  if (spareFd_ >= 0) {
    close(spareFd_);
    spareFd_ = -1;
  }
  std::string error;
  Membership membership = UserInGroup(peer.uid, options_.group, error);
  // Taken back right after the lookup. If that fails, spareFd_ stays -1 and RefuseWhenFull tries
  // again when it needs it.
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (membership == Membership::kMember) return true;
  who += membership == Membership::kUnknown
             ? ": its membership of the group " + options_.groupName + " cannot be looked up (" + error + ")"
             : ", not a member of the group " + options_.groupName;
  return false;
}

// Answers a client that is not being served with a bare status, then closes its descriptor.
// MSG_DONTWAIT keeps a client that does not read from holding up the loop, and MSG_NOSIGNAL keeps
// one that has left from raising SIGPIPE.
void Server::RefuseConnection(int fd, int16_t status) {
  std::vector<uint8_t> answer;
  uint8_t block[kPositionBlockSize];
  std::memset(block, ' ', sizeof block);
  proto::EncodeAnswer(answer, status, block, nullptr, 0, nullptr, 0);
  ssize_t ignored = send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
  close(fd);
}

// With no descriptor left, a waiting client could not even be told so. The spare one is closed to
// make room, one client is accepted into that place, answered and closed, and the spare is opened
// again. kRefused tells Accept to come back for the next client, kNonePending that the queue is
// empty, kCannot that it must pause.
Server::FullAccept Server::RefuseWhenFull() {
  if (!full_) {
    full_ = true;
    refusedWhileFull_ = 0;
    Log(DescriptorLimitText() + ": new clients are answered \"busy\" until descriptors free up");
  }
  if (spareFd_ < 0) spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (spareFd_ < 0) return FullAccept::kCannot;
  close(spareFd_);
  spareFd_ = -1;
  int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // Saved at once, because the calls below can change errno before it is examined.
  int acceptError = errno;
  if (fd >= 0) {
    RefuseConnection(fd, rm_status::kRecordManagerBusy);
    ++refusedWhileFull_;
  }
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return FullAccept::kRefused;
  if (acceptError == EAGAIN || acceptError == EWOULDBLOCK) return FullAccept::kNonePending;
  return FullAccept::kCannot;
}

void Server::Accept() {
  while (true) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) return;
      if (error == EMFILE || error == ENFILE) {
        FullAccept result = RefuseWhenFull();
        if (result == FullAccept::kRefused) continue;
        if (result == FullAccept::kNonePending) return;
      } else {
        LogLimited("accept failed", "accept failed: " + std::string(std::strerror(error)));
      }
      // Nothing can be taken now: pause instead of spinning on the error.
      acceptPausedUntil_ = Clock::now() + milliseconds(options_.acceptPauseMs);
      return;
    }
    // An accept that works ends the episode, so the log has one line at its start and one at its
    // end however many clients were turned away.
    if (full_) {
      full_ = false;
      Log("descriptors free again: accepting clients (" + std::to_string(refusedWhileFull_) +
          " answered \"busy\" meanwhile)");
    }
    std::string who;
    uid_t uid = 0;
    if (!PeerAllowed(fd, uid, who)) {
      LogLimited("refused a client", "refused " + who);
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->uid = uid;
    connection->user = UserText(uid);
    // The limits work by client id, so the client is made before it is admitted and removed again
    // when refused. That connection never enters connections_, and RefuseConnection closes its
    // descriptor.
    connection->client = engine_.AddClient();
    std::string why;
    if (limits_.Admit(connection->client, uid, why) != rm_status::kSuccess) {
      LogLimited("refused a connection over the limit", "refused a connection of " + connection->user + ": it " + why);
      engine_.RemoveClient(connection->client);
      RefuseConnection(fd, rm_status::kUserLimitReached);
      continue;
    }
    connections_.push_back(std::move(connection));
  }
}

// Ends the client's work in the engine and its entry in the limits, then closes the socket. The
// object stays in connections_, so references held by callers and the indexes into `fds` remain
// good until Run erases it. Calling it twice does nothing more.
void Server::Drop(Connection& connection, const std::string& why) {
  if (connection.closed) return;
  if (!why.empty()) {
    LogLimited("closed connection: " + why, "closed connection (fd " + std::to_string(connection.fd) + "): " + why);
  }
  engine_.RemoveClient(connection.client);
  limits_.Forget(connection.client);
  close(connection.fd);
  connection.fd = -1;
  connection.closed = true;
}

// Makes one recv per call; poll reports the socket again if more is waiting. A frame may arrive
// over many calls, gathering in `in` until the length in its prefix is reached.
void Server::ReadFrom(Connection& connection) {
  uint8_t chunk[kReadChunk];
  ssize_t n = recv(connection.fd, chunk, sizeof chunk, 0);
  if (n == 0) {
    // A held request is a complete frame, so a client that leaves while waiting for its answer did
    // not break one off and is closed without a log line.
    if (!connection.in.empty() && !connection.held) {
      Drop(connection, "client left in the middle of a frame");
    } else {
      Drop(connection, "");
    }
    return;
  }
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    Drop(connection, "receive failed: " + std::string(std::strerror(errno)));
    return;
  }
  if (connection.in.empty()) {
    connection.waiting = true;
    connection.since = Clock::now();
    // The time from the last answer, to whichever client, to the first bytes of the next request
    // teaches nextRequestSpin_ how long looking again is worth it. It is counted once per answer.
    if (answered_) {
      nextRequestSpin_.Saw(0, connection.since - answeredAt_);
      answered_ = false;
    }
  }
  connection.in.insert(connection.in.end(), chunk, chunk + n);
  if (connection.in.size() < sizeof(proto::FramePrefix)) return;
  uint32_t bodyLength = 0;
  if (!proto::DecodePrefix(connection.in.data(), proto::kRequestMagic, proto::kMaxRequestBody, bodyLength)) {
    Drop(connection, "malformed or oversized frame");
    return;
  }
  size_t frame = sizeof(proto::FramePrefix) + bodyLength;
  if (connection.in.size() < frame) return;
  // Clients send one request and wait for its answer. Bytes past the frame, also those that arrive
  // while a request is held, break that rule and end the connection.
  if (connection.in.size() > frame) {
    Drop(connection, "request sent before the previous answer (out of order)");
    return;
  }
  // The frame is complete, so its time-out ends here; Flush starts a new one if the answer is not
  // taken.
  connection.waiting = false;
  Serve(connection, bodyLength);
}

// Runs one complete frame, first from ReadFrom and, while it is held, again from RetryHeld. Each
// try decodes and screens the request anew from connection.in.
void Server::Serve(Connection& connection, size_t bodyLength) {
  uint8_t* body = connection.in.data() + sizeof(proto::FramePrefix);
  proto::RequestView view;
  if (!proto::DecodeRequest(body, bodyLength, view)) {
    Drop(connection, "malformed frame");
    return;
  }
  // The view's buffers lie in connection.in, which the engine may write
  // (a refused request leaves them as they were, so it can be tried again).
  Clock::time_point now = Clock::now();
  // Set on the first try only, so retries do not extend the wait. Once it has passed, mayWait is
  // false and the outcome of that try is answered, whatever it is.
  if (!connection.held) connection.heldUntil = now + waitLimit_;
  EngineRequest request;
  request.mayWait = now < connection.heldUntil;
  request.operation = view.operation;
  request.keyNumber = static_cast<int8_t>(view.keyNumber);
  // The view's pointers are to const bytes; adding their offset to `body` gives writable pointers
  // to the same places without copying.
  request.positionBlock = body + (view.positionBlock - body);
  request.data = body + (view.data - body);
  request.dataLength = view.dataLength;
  request.key = body + (view.key - body);
  request.keyLength = view.keyLength;
  request.path = view.path;
  request.peerUid = connection.uid;
  int16_t status;
  if (view.operation == 25 && options_.shared && connection.uid != geteuid() && connection.uid != 0) {
    // One desk leaving does not stop the record manager of all of them.
    LogLimited("refused a stop", "refused a stop asked by uid " + std::to_string(connection.uid));
    request.dataLength = 0;
    status = rm_status::kStopNotAllowed;
  } else if (std::optional<int16_t> instead = Screen(connection, request)) {
    request.dataLength = 0;
    status = *instead;
  } else {
    status = engine_.Execute(connection.client, request);
  }
  // Nothing is encoded and `in` is kept, so the same bytes can be run again. FillPollSet watches a
  // held connection for a hang-up alone.
  if (request.wouldWait && request.mayWait) {
    connection.held = true;
    connection.heldBody = bodyLength;
    return;
  }
  connection.held = false;

  connection.out.clear();
  connection.sent = 0;
  proto::EncodeAnswer(connection.out, status, request.positionBlock, request.data, request.dataLength,
                      request.key, request.keyLength);
  // Cleared only after EncodeAnswer, which reads the answer's data and key out of this buffer. An
  // empty `in` also marks that the next bytes begin a new frame.
  connection.in.clear();
  limits_.After(connection.client, Clock::now());
  Flush(connection);
  answeredAt_ = Clock::now();
  answered_ = true;
  lookAgainUntil_ = answeredAt_ + nextRequestSpin_.Budget(0, false);
}

// The status to answer in place of running the request, or nothing to let it go on. Names come
// first and the limits last, so a request refused for its name does not reach limits_.Before. A
// limit that gives no reason is answered without a log line.
std::optional<int16_t> Server::Screen(Connection& connection, const EngineRequest& request) {
  // An empty or relative name is the engine's to refuse (kInvalidFileName).
  if (proto::OperationNamesFile(request.operation) && !request.path.empty() && request.path[0] == '/') {
    const std::string path(request.path);
    Status named = served_->CheckName(path);
    if (!named.ok()) {
      // Limited per user: one member's flood hides nobody else's lines.
      LogLimited("refused file names of " + connection.user, "refused the file " + LoggedName(path) + " asked for by " + connection.user + ": " +
                                            named.message());
      return rm_status::kNameRefused;
    }
  }
  if (std::optional<int16_t> refused = ScreenBackup(connection, request)) return refused;
  std::string why;
  std::optional<int16_t> instead = limits_.Before(connection.client, request.operation, why);
  if (instead && !why.empty()) {
    LogLimited("refused a request over the limit", "refused a request of " + connection.user + ": it " + why);
  }
  return instead;
}

std::optional<int16_t> Server::ScreenBackup(Connection& connection, const EngineRequest& request) {
  // The hundreds are dropped before comparing, so 142 is treated as 42 and a larger code cannot
  // pass by this check.
  const int operation = request.operation % 100;
  if (operation != kSnapshotOperation && operation != kLoadOperation) return std::nullopt;
  Result<SnapshotRequest> backup =
      DecodeSnapshotRequest(std::string_view(reinterpret_cast<const char*>(request.data), request.dataLength));
  if (!backup.ok() || (operation == kSnapshotOperation && backup->proceed)) return std::nullopt;
  // The data directory a snapshot reads or a load writes is a served one;
  // the plain files copied are names within it.
  const std::string& site = operation == kSnapshotOperation ? backup->from : backup->into;
  Status named = served_->CheckDirectory(site);
  // Copied names must be single parts: "a/b", "." and ".." would lead out of the checked directory
  // or name a directory. Once something is refused the remaining names are not examined, so the
  // first reason is the one reported.
  for (const std::string& name : operation == kSnapshotOperation ? backup->copies : std::vector<std::string>{}) {
    if (named.ok() && (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")) {
      named = Status::Refused("copies " + name + ", not a plain file name");
    }
  }
  if (named.ok()) return std::nullopt;
  LogLimited("refused file names of " + connection.user, "refused the data directory " + LoggedName(site) + " asked for by " +
                                                             connection.user + ": " + named.message());
  return rm_status::kNameRefused;
}

// The limits undo the transactions and return the clients concerned; the loop here finds their
// connections for the log. The connections stay open.
void Server::AbortIdleTransactions(Clock::time_point now) {
  for (ClientId client : limits_.AbortIdleTransactions(now)) {
    for (const auto& connection : connections_) {
      if (connection->client != client) continue;
      LogLimited("undid an idle transaction", "undid the transaction of " + connection->user + " (fd " +
                                                  std::to_string(connection->fd) + "): idle for " +
                                                  SecondsText(limits_.options().idleTransaction) + " s");
    }
  }
}

// Tries each held request again on every turn of the loop, as the work just done may have released
// what it waits for. Returns the milliseconds until the earliest one runs out of time, at least 1,
// or -1 when none is held; that wake-up gives it its last try.
int Server::RetryHeld() {
  int timeout = -1;
  for (auto& connection : connections_) {
    if (!connection->held || connection->closed) continue;
    Serve(*connection, connection->heldBody);
    if (!connection->held) continue;
    auto left = std::chrono::duration_cast<milliseconds>(connection->heldUntil - Clock::now());
    int ms = static_cast<int>(std::max<int64_t>(1, left.count() + 1));
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  }
  return timeout;
}

// Sends as much as the socket takes. What is left goes out when poll reports POLLOUT, starting at
// `sent`. Partial progress does not restart the time-out, so a client taking a few bytes at a time
// is still dropped. A peer that has left (EPIPE) is closed without a log line.
void Server::Flush(Connection& connection) {
  while (connection.sent < connection.out.size()) {
    ssize_t n = send(connection.fd, connection.out.data() + connection.sent,
                     connection.out.size() - connection.sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // The client does not take its answer now: the time-out counts
        // from the first time it did not.
        if (!connection.waiting) {
          connection.waiting = true;
          connection.since = Clock::now();
        }
        return;
      }
      if (errno == EINTR) continue;
      Drop(connection, errno == EPIPE ? "" : "send failed: " + std::string(std::strerror(errno)));
      return;
    }
    connection.sent += static_cast<size_t>(n);
  }
  connection.out.clear();
  connection.sent = 0;
  connection.waiting = false;
}

}  // namespace recmgr
}  // namespace shiptab

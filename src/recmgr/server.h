// The resident record manager's server: listens on its Unix socket (or on
// one a service manager hands it), accepts the clients it serves (its own
// user, or in the shared mode the members of one group; SO_PEERCRED checked
// for each connection), reads request frames
// (records/record_manager_protocol.h), has the engine carry them out one at
// a time, and writes the answers. One thread, one poll loop; a slow or
// silent client never holds up the others.
//
// A frame that is malformed (wrong magic word, lengths that do not add up),
// longer than the largest request, or sent before the answer to the
// previous one (out of order) closes that client's connection, and its
// files, and is logged; so does a frame begun and not finished, or an
// answer not taken, within the frame time-out. A connection that is idle
// between requests stays open however long (a desk may sit for hours with
// its files open). Nothing a client sends can stop the server. It stops
// after answering a Stop request (25) or when RequestStop is called,
// closing every file first; in the shared mode only its own user or root
// may ask it to stop, so that one desk leaving does not stop the others.
//
// Below the descriptor limit, connections are capped per user in the
// shared mode only (client_limits.h). At the descriptor limit
// it takes each new connection with a descriptor kept spare for the
// purpose, answers it "busy" (rm_status::kRecordManagerBusy) and closes it;
// the episode is logged once when it begins and once when it ends.
// Repeated log lines are limited to a few a minute, with a count of the
// rest.
//
// A request the engine refuses only because another client holds a record
// lock or a transaction on its file (EngineRequest::wouldWait: a "WAIT"
// lock, or any request on a file in another's transaction) is held back:
// the connection gets no answer yet, its request is tried again after every
// round of the loop, and it is answered as soon as it goes through or once
// its wait limit (SetWaitLimit, 3 s by default) has passed, with the
// engine's status. Other clients are served meanwhile.
//
// File names: each Open and Create names a file beneath the served
// directories (the --data directories in the shared mode, any directory
// reached without a symbolic link otherwise; recmgr/served_directories.h),
// or it is answered kNameRefused and logged with the user and the name.
// While it serves, every file it or SQLite opens by name is resolved the
// same way (recmgr/confined_files.h). What one user and one client may
// hold is bounded (recmgr/client_limits.h): a transaction idle past its
// time-out is undone.
//
// It touches the socket, a lock file beside it (socket path + ".lock",
// held while it runs, so that a second server finds it is not alone), its
// log, the keyed files its clients name beneath the served directories
// (created 0600, or 0660 in the shared mode), and the copies a backup's
// snapshot makes in a folder of the asking user (recmgr/backup_snapshot.h).
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/spin_wait.h"
#include "recmgr/client_limits.h"
#include "recmgr/engine.h"
#include "recmgr/served_directories.h"

namespace shiptab {
namespace recmgr {

// How the server serves; set before Listen or Adopt.
struct ServerOptions {
  // Shared mode: every member of the Unix group `group` is served (and
  // root); otherwise only the server's own user.
  bool shared = false;
  gid_t group = 0;
  std::string groupName;
  // The data directories served (required in the shared mode); none: any
  // directory reached without a symbolic link.
  std::vector<std::string> dataDirectories;
  // Per-user limits (applied in the shared mode) and the idle-transaction
  // time-out.
  ClientLimitOptions limits;
  // A frame begun and not finished, or an answer not taken, within this
  // time closes the connection.
  int frameTimeoutMs = 30000;
  // When not even a refusal can be made (no descriptor at all), accepting
  // pauses this long.
  int acceptPauseMs = 1000;
};

class Server {
 public:
  enum class ListenResult { kListening, kAlreadyRunning, kFailed };
  using Clock = std::chrono::steady_clock;

  // `logFd` receives one line per event worth knowing (refused clients,
  // closed connections and why, storage failures); it is not closed here.
  // `backend`: where the keyed files live (SQLite files by default).
  explicit Server(int logFd, std::unique_ptr<StorageBackend> backend = MakeSqliteStorage());
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Takes the options (before Listen or Adopt).
  void Configure(const ServerOptions& options);

  // Prepares the socket directory (records/socket_path.h: per-user or
  // shared), takes the lock and listens on `socketPath`. kAlreadyRunning:
  // another record manager of this user (or root) holds the lock or answers
  // on that socket. kFailed: `message` says why, also when something of
  // another user answers there.
  ListenResult Listen(const std::string& socketPath, std::string& message);

  // Serves on `fd`, a listening Unix stream socket handed over by a
  // service manager, instead of listening itself; the socket is the
  // manager's and is left in place at the end. kFailed with `message` when
  // `fd` is not such a socket.
  ListenResult Adopt(int fd, std::string& message);

  // Serves until Stop or RequestStop, then closes every file and removes
  // the socket. Returns 0, or 1 when the loop failed.
  int Run();

  // Makes Run return soon. Safe from another thread and from a signal handler.
  void RequestStop();

  // Where log lines go from now on (after daemonizing).
  void SetLogFd(int fd) { logFd_ = fd; }
  // Writes one line to the log: time, "recmgr[pid]:" and the text.
  void Log(const std::string& text) const;

  Engine& engine() { return engine_; }
  // The directories served, once listening (nullptr before).
  const ServedDirectories* served() const { return served_.get(); }
  // How long a held-back request may wait for another client's lock or
  // transaction before it is answered with the refusal.
  void SetWaitLimit(std::chrono::milliseconds limit) { waitLimit_ = limit; }
  size_t connectionCount() const { return connections_.size(); }

 private:
  struct Connection;
  struct LogWindow {
    Clock::time_point start;
    int lines = 0;
    int suppressed = 0;
  };
  enum class FullAccept { kRefused, kNonePending, kCannot };

  ListenResult FinishListening(std::string& message);
  void Accept();
  FullAccept RefuseWhenFull();
  bool PeerAllowed(int fd, uid_t& uid, std::string& who);
  // Refuses a new connection with `status` as its one answer.
  void RefuseConnection(int fd, int16_t status);
  // The status to answer instead of carrying out the request (a name not
  // served, a limit, a transaction timed out), logged; nullopt to go on.
  std::optional<int16_t> Screen(Connection& connection, const EngineRequest& request);
  std::optional<int16_t> ScreenBackup(Connection& connection, const EngineRequest& request);
  void AbortIdleTransactions(Clock::time_point now);
  void ReadFrom(Connection& connection);
  void Serve(Connection& connection, size_t bodyLength);
  void Flush(Connection& connection);
  void Drop(Connection& connection, const std::string& why);
  void DropStalled(Clock::time_point now);
  // The steps of one round of Run: whether to stop serving (asked to, or
  // stopping with every answer taken or `stopDeadline` past); the poll set
  // (the wake pipe, the listener, every connection) and its time-out; the
  // wait (a short look without sleeping just after an answer, then poll),
  // poll's result; the connections with events (answers flushed, requests
  // read), `stopDeadline` set when the engine was asked to stop.
  bool Finished(Clock::time_point stopDeadline) const;
  int FillPollSet(std::vector<pollfd>& fds, Clock::time_point now);
  int WaitForEvents(std::vector<pollfd>& fds, int timeout);
  void ServeConnections(const std::vector<pollfd>& fds, Clock::time_point& stopDeadline);
  int PollTimeoutMs(Clock::time_point now) const;
  void CloseListener();
  // Tries the held-back requests again; returns the poll timeout they need
  // (-1 when none waits).
  int RetryHeld();
  // Logs `text` unless lines of `kind` exceeded their share this minute.
  void LogLimited(const std::string& kind, const std::string& text);
  // Logs the count of suppressed lines of every window that is over (all
  // of them when `all`).
  void FlushLogWindows(Clock::time_point now, bool all);

  int logFd_;
  int listenFd_ = -1;
  int lockFd_ = -1;
  int spareFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> stopRequested_{false};
  bool stopping_ = false;
  bool adopted_ = false;
  std::string socketPath_;
  dev_t socketDevice_ = 0;
  ino_t socketInode_ = 0;
  pid_t owner_ = 0;
  ServerOptions options_;
  // The descriptor-limit episode: since when, and how many were refused.
  bool full_ = false;
  long refusedWhileFull_ = 0;
  Clock::time_point acceptPausedUntil_{};
  // After an answer the loop may look for the next request for a moment
  // before it sleeps in poll: a client working through a file sends it
  // within microseconds, and a wake-up from poll costs tens of them. Never
  // on one processor, and only while requests do follow answers that soon
  // (platform/spin_wait.h).
  Clock::time_point lookAgainUntil_{};
  Clock::time_point answeredAt_{};
  bool answered_ = false;  // no request has begun since the last answer
  AdaptiveSpin nextRequestSpin_{std::chrono::microseconds(100)};
  std::map<std::string, LogWindow> logWindows_;
  Engine engine_;
  ClientLimits limits_;
  std::shared_ptr<ServedDirectories> served_;
  std::chrono::milliseconds waitLimit_{3000};
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace recmgr
}  // namespace shiptab

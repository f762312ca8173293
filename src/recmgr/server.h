// The resident record manager's server: listens on the per-user Unix
// socket, accepts clients of its own user only (SO_PEERCRED), reads request
// frames (records/record_manager_protocol.h), has the engine carry them out
// one at a time, and writes the answers. One thread, one poll loop; a slow
// or silent client never holds up the others.
//
// A frame that is malformed (wrong magic word, lengths that do not add up),
// longer than the largest request, or sent before the answer to the
// previous one (out of order) closes that client's connection, and its
// files, and is logged; nothing a client sends can stop the server. It
// stops after answering a Stop request (25) or when RequestStop is called,
// closing every file first.
//
// A request the engine refuses only because another client holds a record
// lock or a transaction on its file (EngineRequest::wouldWait: a "WAIT"
// lock, or any request on a file in another's transaction) is held back:
// the connection gets no answer yet, its request is tried again after every
// round of the loop, and it is answered as soon as it goes through or once
// its wait limit (SetWaitLimit, 3 s by default) has passed, with the
// engine's status. Other clients are served meanwhile.
//
// It touches the socket, a lock file beside it (socket path + ".lock",
// held while it runs, so that a second server finds it is not alone), its
// log, and the keyed files its clients name.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "recmgr/engine.h"

namespace shiptab {
namespace recmgr {

class Server {
 public:
  enum class ListenResult { kListening, kAlreadyRunning, kFailed };

  // `logFd` receives one line per event worth knowing (refused clients,
  // closed connections and why, storage failures); it is not closed here.
  // `backend`: where the keyed files live (SQLite files by default).
  explicit Server(int logFd, std::unique_ptr<StorageBackend> backend = MakeSqliteStorage());
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Prepares the socket directory, takes the lock and listens on
  // `socketPath`. kAlreadyRunning: another record manager holds the lock
  // or answers on that socket. kFailed: `message` says why.
  ListenResult Listen(const std::string& socketPath, std::string& message);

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
  // How long a held-back request may wait for another client's lock or
  // transaction before it is answered with the refusal.
  void SetWaitLimit(std::chrono::milliseconds limit) { waitLimit_ = limit; }
  size_t connectionCount() const { return connections_.size(); }

 private:
  struct Connection;

  void Accept();
  void ReadFrom(Connection& connection);
  void Serve(Connection& connection, size_t bodyLength);
  void Flush(Connection& connection);
  void Drop(Connection& connection, const std::string& why);
  void CloseListener();
  // Tries the held-back requests again; returns the poll timeout they need
  // (-1 when none waits).
  int RetryWaiting();

  int logFd_;
  int listenFd_ = -1;
  int lockFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> stopRequested_{false};
  bool stopping_ = false;
  std::string socketPath_;
  dev_t socketDevice_ = 0;
  ino_t socketInode_ = 0;
  pid_t owner_ = 0;
  Engine engine_;
  std::chrono::milliseconds waitLimit_{3000};
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace recmgr
}  // namespace shiptab

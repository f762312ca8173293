// What one client, and one user of a shared record manager, may hold, and
// the watch over idle transactions. The server asks before it accepts a
// connection and before each request, tells after each answer, and looks
// for transactions to undo when its poll loop wakes.
//
// - Per user (shared mode only; a per-user record manager serves one user,
//   bounded by its descriptors): connections, open files (handles over
//   all the user's connections) and record locks. A connection over the
//   limit gets one answer, kUserLimitReached, and is closed; an Open or a
//   locking read over it is answered kUserLimitReached and does nothing.
// - Per client (both modes): a transaction whose client sends nothing for
//   the idle time-out is undone, so that it holds nobody up; the client's
//   next requests are then answered kTransactionTimedOut (nothing done)
//   until it ends or aborts the transaction, so none of them is taken for
//   part of a transaction that no longer exists.
// Each refusal is logged by the server with the user and the limit. Pure
// bookkeeping: touches nothing but its own tables and the engine's counts.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "recmgr/engine.h"

namespace shiptab {
namespace recmgr {

struct ClientLimitOptions {
  bool perUser = false;  // the per-user limits apply (the shared mode)
  size_t connectionsPerUser = 32;
  size_t openFilesPerUser = 256;
  size_t locksPerUser = 1024;
  // A transaction whose client has sent nothing this long is undone.
  std::chrono::milliseconds idleTransaction{10000};
};

class ClientLimits {
 public:
  using Clock = std::chrono::steady_clock;

  ClientLimits(Engine& engine, const ClientLimitOptions& options) : engine_(engine), options_(options) {}
  void Configure(const ClientLimitOptions& options) { options_ = options; }
  const ClientLimitOptions& options() const { return options_; }

  // A new connection of `uid`: kSuccess and counted, or kUserLimitReached
  // with `why` set.
  int16_t Admit(ClientId client, uid_t uid, std::string& why);
  // The connection is gone.
  void Forget(ClientId client);

  // Before `operation` (lock bias included) of `client`: nothing to go on,
  // or the status to answer instead without asking the engine, with `why`
  // set for the log when a limit was reached ("" after a time-out).
  std::optional<int16_t> Before(ClientId client, int16_t operation, std::string& why);
  // The client's request has been answered.
  void After(ClientId client, Clock::time_point now);

  // Undoes the transactions idle past the time-out; returns those clients.
  std::vector<ClientId> AbortIdleTransactions(Clock::time_point now);
  // When the next transaction would time out (max() when none can).
  Clock::time_point NextDeadline() const;

 private:
  struct Client {
    uid_t uid = 0;
    bool idle = true;           // no request under way since its last answer
    Clock::time_point lastAnswer{};
    bool timedOut = false;      // its transaction was undone for idleness
  };
  size_t ConnectionsOf(uid_t uid) const;
  size_t FilesOf(uid_t uid) const;
  size_t LocksOf(uid_t uid) const;

  Engine& engine_;
  ClientLimitOptions options_;
  std::unordered_map<ClientId, Client> clients_;
};

}  // namespace recmgr
}  // namespace shiptab

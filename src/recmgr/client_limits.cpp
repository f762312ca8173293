// The per-user counts and the idle-transaction watch (client_limits.h).
#include "recmgr/client_limits.h"

#include <algorithm>
#include <optional>

#include "records/record_manager_status.h"

namespace shiptab {
namespace recmgr {
namespace {

namespace st = rm_status;

// Operation codes as the limits see them (lock and key-only biases apart).
enum : int { kOpen = 0, kClose = 1, kBegin = 19, kEnd = 20, kAbort = 21, kStop = 25, kVersion = 26, kReset = 28 };

// The hundreds carry the lock bias and an added 50 the key-only bias: 255 becomes 55, then 5.
int BaseOperation(int16_t operation) {
  int base = operation % 100;
  return base >= 50 ? base - 50 : base;
}

// 205 and 255 both qualify (bias 2, base 5), while a plain 5 has bias 0 and takes no lock.
bool IsLockingRead(int16_t operation) {
  int bias = operation / 100;
  int base = BaseOperation(operation);
  bool read = (base >= 5 && base <= 13) || base == 23 || base == 24 || (base >= 33 && base <= 35);
  return bias >= 1 && bias <= 4 && read;
}

std::string Limit(const char* what, size_t limit) {
  return std::string("holds ") + std::to_string(limit) + " " + what + ", as many as one user may";
}

}  // namespace

// Counted afresh from the table on each call, so there is no separate counter to keep in step with
// Admit and Forget.
size_t ClientLimits::ConnectionsOf(uid_t uid) const {
  return static_cast<size_t>(
      std::count_if(clients_.begin(), clients_.end(), [uid](const auto& entry) { return entry.second.uid == uid; }));
}

size_t ClientLimits::FilesOf(uid_t uid) const {
  size_t count = 0;
  for (const auto& [id, client] : clients_) {
    if (client.uid == uid) count += engine_.HandleCountOf(id);
  }
  return count;
}

size_t ClientLimits::LocksOf(uid_t uid) const {
  size_t count = 0;
  for (const auto& [id, client] : clients_) {
    if (client.uid == uid) count += engine_.LockCountOf(id);
  }
  return count;
}

int16_t ClientLimits::Admit(ClientId client, uid_t uid, std::string& why) {
  // The new connection is not in the table yet, so with a limit of 32 the 33rd is refused, and it
  // leaves no entry behind.
  if (options_.perUser && ConnectionsOf(uid) >= options_.connectionsPerUser) {
    why = Limit("connections", options_.connectionsPerUser);
    return st::kUserLimitReached;
  }
  Client entry;
  entry.uid = uid;
  entry.lastAnswer = Clock::now();
  // Recorded even when the per-user limits are off, because the idle watch runs over the same
  // table.
  clients_[client] = entry;
  return st::kSuccess;
}

void ClientLimits::Forget(ClientId client) { clients_.erase(client); }

std::optional<int16_t> ClientLimits::Before(ClientId client, int16_t operation, std::string& why) {
  why.clear();
  auto it = clients_.find(client);
  if (it == clients_.end()) return std::nullopt;
  Client& c = it->second;
  // Keeps AbortIdleTransactions away while the request is under way. After must follow, for
  // refused requests too, or the client is never watched again.
  c.idle = false;
  const int base = BaseOperation(operation);
  if (c.timedOut) {
    switch (base) {
      case kEnd:
        c.timedOut = false;
        return st::kTransactionTimedOut;
      case kAbort:
        c.timedOut = false;
        return st::kSuccess;  // undone already: what the client asked for
      // A new transaction or a reset leaves the lost one behind, so the flag is cleared and the
      // request goes on.
      case kBegin:
      case kReset:
        c.timedOut = false;
        break;
      // These pass, but the flag stays: later requests are still refused until the client ends,
      // aborts, begins or resets.
      case kClose:
      case kStop:
      case kVersion:
        break;
      default:
        return st::kTransactionTimedOut;
    }
  }
  if (!options_.perUser) return std::nullopt;
  // Operations such as 100 or 200 also have base 0; the test below 100 keeps them from counting as
  // an Open.
  if (base == kOpen && operation < 100 && FilesOf(c.uid) >= options_.openFilesPerUser) {
    why = Limit("open files", options_.openFilesPerUser);
    return st::kUserLimitReached;
  }
  if (IsLockingRead(operation) && LocksOf(c.uid) >= options_.locksPerUser) {
    why = Limit("record locks", options_.locksPerUser);
    return st::kUserLimitReached;
  }
  return std::nullopt;
}

void ClientLimits::After(ClientId client, Clock::time_point now) {
  auto it = clients_.find(client);
  if (it == clients_.end()) return;
  it->second.idle = true;
  it->second.lastAnswer = now;
}

std::vector<ClientId> ClientLimits::AbortIdleTransactions(Clock::time_point now) {
  std::vector<ClientId> aborted;
  for (auto& [id, client] : clients_) {
    // Idleness exactly equal to the time-out already counts: with 10000 ms, a client is undone at
    // 10000 and spared at 9999.
    if (!client.idle || now - client.lastAnswer < options_.idleTransaction || !engine_.InTransaction(id)) continue;
    engine_.AbortTransaction(id);
    // Makes Before answer the client's next requests with the time-out.
    client.timedOut = true;
    aborted.push_back(id);
  }
  return aborted;
}

ClientLimits::Clock::time_point ClientLimits::NextDeadline() const {
  Clock::time_point next = Clock::time_point::max();
  for (const auto& [id, client] : clients_) {
    // Uses the same conditions as AbortIdleTransactions, so a caller waking exactly at this time
    // finds the transaction due and does not wake in vain.
    if (client.idle && engine_.InTransaction(id)) next = std::min(next, client.lastAnswer + options_.idleTransaction);
  }
  return next;
}

}  // namespace recmgr
}  // namespace shiptab

// The connections of the PostgreSQL back end (pg_internal.h): opened with
// the session's settings, a client's transaction ended on its own
// connection (kept for the next), statements prepared once per connection,
// a lost main connection made again, the answer of a read polled for a
// short while before sleeping, and the Status of a failed statement.
// Touches only the database; relies on libpq.
#include <sched.h>

#include <chrono>
#include <cstring>

#include "platform/spin_wait.h"
#include "recmgr/pg_internal.h"

namespace shiptab {
namespace recmgr {
namespace pg {

shiptab::Result<std::unique_ptr<Connection>> PgStorage::OpenConnection() {
  auto connection = std::make_unique<Connection>();
  connection->conn = PQconnectdb(conninfo_.c_str());
  if (PQstatus(connection->conn) != CONNECTION_OK) return Status::Unavailable(PQerrorMessage(connection->conn));
  Result set(PQexec(connection->conn, kSessionSettings));
  if (!set.ok()) return Status::IoError(PQerrorMessage(connection->conn));
  return connection;
}

Status PgStorage::Finish(ClientId client, const char* command) {
  auto it = transactions_.find(client);
  if (it == transactions_.end()) return Status::Ok();
  std::unique_ptr<Connection> connection = std::move(it->second);
  transactions_.erase(it);
  Result result(PQexec(connection->conn, command));
  bool ok = result.ok() && PQstatus(connection->conn) == CONNECTION_OK;
  std::string error = ok ? "" : PQerrorMessage(connection->conn);
  // COMMIT of an aborted transaction answers ROLLBACK: that is a failure too.
  if (ok && std::strcmp(command, "COMMIT") == 0 && std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0) {
    ok = false;
    error = "the transaction was rolled back by the database";
  }
  if (PQstatus(connection->conn) == CONNECTION_OK && PQtransactionStatus(connection->conn) == PQTRANS_IDLE) {
    idle_.push_back(std::move(connection));
  }
  return ok ? Status::Ok() : Status::IoError(error);
}

Status Failure(const Result& result, PGconn* conn) {
  std::string error = result.get() ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn);
  std::string state = result.State();
  if (state == "23505") return Status::Duplicate(error);                   // unique_violation
  if (state == "23514" || state == "53100") return Status::Full(error);  // position check, disk full
  if (state == "55P03") return Status::Locked(error);                      // lock_not_available (lock_timeout)
  return Status::IoError(error);
}

// PQexecPrepared; with `spin`, the answer of the server may first be
// waited for by polling the connection for a short while (at most 200 us,
// platform/spin_wait.h: never on one processor, and only while the answers
// come that soon): a read answered in that time costs no sleep and wake-up
// of this process, a good part of a round trip. Changes that commit (and
// wait for the disk) do not spin.
static PGresult* ExecPrepared(PGconn* conn, const std::string& name, int count, const std::vector<const char*>& values,
                       const std::vector<int>& lengths, const std::vector<int>& formats, bool spin) {
  static AdaptiveSpin readSpin{std::chrono::microseconds(200)};
  const auto budget = spin ? readSpin.Budget(0, false) : AdaptiveSpin::Duration::zero();
  if (!spin) return PQexecPrepared(conn, name.c_str(), count, values.data(), lengths.data(), formats.data(), 1);
  if (!PQsendQueryPrepared(conn, name.c_str(), count, values.data(), lengths.data(), formats.data(), 1)) {
    return PQexecPrepared(conn, name.c_str(), count, values.data(), lengths.data(), formats.data(), 1);
  }
  const auto sent = std::chrono::steady_clock::now();
  const auto until = sent + budget;
  while (budget.count() > 0 && PQisBusy(conn) && std::chrono::steady_clock::now() < until) {
    if (!PQconsumeInput(conn)) break;
    sched_yield();  // a server process waiting for a processor gets it first
  }
  if (budget.count() > 0 && PQisBusy(conn)) readSpin.Missed(0);
  PGresult* last = nullptr;
  while (PGresult* r = PQgetResult(conn)) {
    PQclear(last);
    last = r;
  }
  readSpin.Saw(0, std::chrono::steady_clock::now() - sent);
  return last;
}

// A main connection found lost is made again before the statement is sent.
// One lost while the statement was under way is made again, and the
// statement sent once more, only for a statement that may run twice (a
// read: `spin`); a change may have committed before the connection went, so
// it fails, and the next request finds a new connection.
Status PgStorage::Run(Connection& connection, const std::string& name, const std::string& sql,
                      const Params& params, Result& result, bool spin) {
  auto reconnect = [&] {
    if (&connection != main_.get()) return false;  // a transaction's connection: the transaction is lost
    PQreset(connection.conn);
    connection.prepared.clear();
    held_.clear();  // the session's advisory locks went with it
    if (PQstatus(connection.conn) != CONNECTION_OK) return false;
    Result set(PQexec(connection.conn, kSessionSettings));
    return set.ok();
  };
  // The server ended the session (shut down, crashed) or the connection
  // broke: an error of libpq itself (no SQLSTATE), of the connection class
  // 08, or a shutdown of the server.
  auto lost = [&](const Result& r) {
    std::string state = r.get() ? r.State() : "";
    return PQstatus(connection.conn) != CONNECTION_OK || state.empty() || state.rfind("08", 0) == 0 ||
           state == "57P01" || state == "57P02";
  };
  if (PQstatus(connection.conn) != CONNECTION_OK && !reconnect()) {
    return Status::IoError(PQerrorMessage(connection.conn));
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!connection.prepared.count(name)) {
      Result prepared(PQprepare(connection.conn, name.c_str(), sql.c_str(), params.count(), nullptr));
      if (prepared.ok()) {
        connection.prepared.insert(name);
      } else if (!lost(prepared)) {
        return Failure(prepared, connection.conn);
      }
    }
    if (connection.prepared.count(name)) {
      std::vector<const char*> values;
      std::vector<int> lengths, formats;
      params.Fill(values, lengths, formats);
      result = ExecPrepared(connection.conn, name, params.count(), values, lengths, formats, spin);
      if (result.ok()) return Status::Ok();
      if (!lost(result)) return Failure(result, connection.conn);
      if (!spin) {  // a change under way when the connection went: not sent again
        std::string error = Failure(result, connection.conn).message();
        reconnect();
        return Status::IoError(error);
      }
    }
    if (attempt > 0 || !reconnect()) break;
  }
  return Status::IoError(PQerrorMessage(connection.conn));
}

}  // namespace pg
}  // namespace recmgr
}  // namespace shiptab

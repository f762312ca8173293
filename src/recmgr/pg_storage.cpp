// The PostgreSQL back end (pg_storage.h): connections, statements prepared
// per connection, the file's table, advisory record locks, transactions on
// a connection per client, and the placeholder files that stand for the
// tables in the data directory.
//
// Placeholders: the programs test, delete and rename keyed files in their
// data directory (platform/dos_files.h), so each table has a small file
// under the keyed file's name there: "SHIPTAB-PG", the schema and the
// table, one per line. Opening reads it (a renamed placeholder opens its
// table under its new name; a deleted one means the file is gone). Create
// writes it after the table; it drops only the table the file replaces (the
// one its placeholder names, or a table of the same name that a deleted
// file of the same directory left), and names the new table after the
// file, or after the file with "~N" when that name is taken by a renamed
// file's table or by another directory's.
#include "recmgr/pg_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/side_files.h"
#include "platform/spin_wait.h"
#include "recmgr/backup_pg.h"
#include "recmgr/backup_snapshot.h"
#include "recmgr/backup_sqlite.h"
#include "recmgr/confined_files.h"
#include "recmgr/transaction_journal.h"

namespace shiptab {
namespace recmgr {
namespace {

constexpr char kPlaceholderMagic[] = "SHIPTAB-PG";
constexpr size_t kMaxNameBytes = 48;  // leaves room for "$k63" within PostgreSQL's 63
// A data directory's own schema: up to 24 bytes of its name, "_", 20 hex
// digits of the SHA-256 of its real path.
constexpr size_t kSchemaNameBytes = 24;
constexpr size_t kSchemaDigestDigits = 20;
constexpr int64_t kMaxPosition = 0xFFFFFFFFll;
// Every session: a change waits at most 2 s for a row another session holds,
// and is durable when its commit returns.
constexpr char kSessionSettings[] =
    "SET lock_timeout = '2s'; SET synchronous_commit = on; SET client_min_messages = warning";

// Owns one libpq session and the names prepared in it. Both belong together: a new session knows
// none of the old statements, so whoever resets `conn` must also clear `prepared`.
struct Connection {
  PGconn* conn = nullptr;
  std::unordered_set<std::string> prepared;
  ~Connection() {
    // Closing a session makes the server roll back an open transaction and drop the session's
    // advisory locks.
    if (conn) PQfinish(conn);
  }
};

// Owns a PGresult and frees it once, hence no copying. A null result is allowed: libpq reports it
// as a fatal error with no rows, so ok() is false and State() is empty.
class Result {
 public:
  explicit Result(PGresult* r = nullptr) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(PGresult* r) {
    PQclear(r_);
    r_ = r;
    return *this;
  }
  PGresult* get() const { return r_; }
  bool ok() const {
    ExecStatusType s = PQresultStatus(r_);
    // COPY_IN counts as success because the server answers a COPY FROM STDIN with it before any
    // data is sent.
    return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK || s == PGRES_COPY_IN;
  }
  int rows() const { return PQntuples(r_); }
  std::string State() const {
    const char* s = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
    return s ? s : "";
  }
  std::string Bytes(int row, int column) const {
    // The explicit length keeps zero bytes inside binary values. A NULL column also comes back as
    // an empty string, so callers that must tell the two apart ask IsNull first.
    return std::string(PQgetvalue(r_, row, column), static_cast<size_t>(PQgetlength(r_, row, column)));
  }
  bool IsNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
  // An int8 column of a binary result.
  int64_t Int(int row, int column) const {
    // Binary integers arrive with the high byte first, so each step shifts the value left and adds
    // one byte: final bytes 01 02 give 1 * 256 + 2 = 258. The column must be exactly int8, which
    // is why queries cast an oid or use count(*).
    const auto* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r_, row, column));
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return static_cast<int64_t>(v);
  }

 private:
  PGresult* r_;
};

// Parameters of one statement: bytea values binary, numbers as text.
class Params {
 public:
  void Bytes(const std::string& value) { Add(value, 1, false); }
  void Bytes(const uint8_t* data, size_t length) {
    Add(std::string(reinterpret_cast<const char*>(data), length), 1, false);
  }
  void Text(const std::string& value) { Add(value, 0, false); }
  void Int(int64_t value) { Add(std::to_string(value), 0, false); }
  void Null() { Add("", 1, true); }
  void Column(const std::optional<std::string>& value) {
    if (value) {
      Bytes(*value);
    } else {
      Null();
    }
  }
  int count() const { return static_cast<int>(values_.size()); }
  // Pointers for libpq, valid while the Params live unchanged.
  void Fill(std::vector<const char*>& values, std::vector<int>& lengths, std::vector<int>& formats) const {
    values.clear(), lengths.clear(), formats.clear();
    for (size_t i = 0; i < values_.size(); ++i) {
      values.push_back(nulls_[i] ? nullptr : values_[i].data());
      lengths.push_back(static_cast<int>(values_[i].size()));
      formats.push_back(formats_[i]);
    }
  }

 private:
  void Add(std::string value, int format, bool null) {
    // Growing the vector may move the strings and their bytes, so Fill must come after the last
    // value is added.
    values_.push_back(std::move(value));
    formats_.push_back(format);
    nulls_.push_back(null);
  }
  std::vector<std::string> values_;
  std::vector<int> formats_;
  std::vector<bool> nulls_;
};

// Returns what follows the last slash: "a/b/c.dat" gives "c.dat". A path ending in a slash gives
// an empty name, which Create refuses.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Key columns are named by number, k0, k1 and so on, so they need no quoting in the SQL.
std::string ColumnName(size_t key) { return "k" + std::to_string(key); }

struct Placeholder {
  std::string schema;
  std::string table;
};

// Reads the placeholder at `path`: false when there is none or the file is
// something else (`isOther` then says whether a file is there).
bool ReadPlaceholder(const std::string& path, Placeholder& placeholder, bool* isOther = nullptr) {
  if (isOther) *isOther = false;
  // Its head only, read beneath the served directories, never through a link.
  int fd = ConfinedOpen(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    if (isOther) *isOther = errno != ENOENT && errno != ENOTDIR;
    return false;
  }
  char head[2 * kMaxNameBytes + 64];
  ssize_t length = read(fd, head, sizeof head);
  close(fd);
  std::istringstream in(std::string(head, length > 0 ? static_cast<size_t>(length) : 0));
  std::string magic;
  if (!std::getline(in, magic) || magic != kPlaceholderMagic || !std::getline(in, placeholder.schema) ||
      !std::getline(in, placeholder.table) || placeholder.schema.empty() || placeholder.table.empty()) {
    if (isOther) *isOther = true;
    return false;
  }
  return true;
}

// Puts the placeholder of `names` at `path`: written under a temporary
// name, synced, then renamed into place (the side files of an SQLite file
// of that name removed) and the directory synced. False with `error`.
bool PutPlaceholder(const std::string& path, const Placeholder& names, std::string& error) {
  const std::string dir = DirectoryOfPath(path);
  const std::string temp = dir + "/." + BaseName(path) + ".recmgr-new";
  const std::string placeholder = std::string(kPlaceholderMagic) + "\n" + names.schema + "\n" + names.table + "\n";
  if (Status written = WriteFileDurably(temp, placeholder); !written.ok()) {
    error = written.message();
    return false;
  }
  for (const char* suffix : kSideFileSuffixes) ConfinedUnlink(path + suffix);
  if (ConfinedRename(temp, path) != 0) {
    error = "cannot put the placeholder in place: " + std::string(std::strerror(errno));
    ConfinedUnlink(temp);
    return false;
  }
  return ConfinedSyncDirectory(dir, error);
}

class PgStorage;

class PgFile final : public StoredFile {
 public:
  PgFile(PgStorage& store, int number, const std::string& path, const Placeholder& names, std::string qualified,
         std::string sequenceName, int32_t oid, FileSpec spec)
      : store_(store), prefix_("f" + std::to_string(number) + "_"), qualified_(std::move(qualified)),
        sequenceName_(std::move(sequenceName)), oid_(oid) {
    path_ = path;
    // Must have the same form as PgStorage::IdentityOf, so that a path and an open file of the
    // same table compare equal.
    identity_ = names.schema + "/" + names.table;
    spec_ = std::move(spec);
  }

  uint64_t NextSequence() override;
  // Inserts number their duplicate keys themselves (one round trip).
  uint64_t SequenceForInsert() override { return 1; }
  StoreResult SeekKey(int key, Seek seek, const std::string& bound, int64_t& rowid, std::string& data,
                      std::string& column) override;
  StoreResult StepRow(Step step, int64_t from, int64_t& rowid, std::string& data) override;
  StoreResult ReadRow(int64_t rowid, std::string& data, KeyColumns* columns) override;
  StoreResult Insert(const uint8_t* record, KeyColumns& columns, uint64_t sequenceUsed,
                     int64_t& rowid) override;
  StoreResult Update(int64_t rowid, const uint8_t* record, const KeyColumns& columns,
                     uint64_t sequenceUsed) override;
  StoreResult Delete(int64_t rowid) override;
  StoreResult InsertMany(const std::vector<std::string>& records) override;
  StoreResult CountRecords(uint32_t& count) override;
  StoreResult CountDistinctKeys(int key, uint32_t& count) override;

  int32_t oid() const { return oid_; }

 private:
  // Runs a statement prepared under `name` on the client's connection
  // (`spin`: see ExecPrepared).
  StoreResult Run(const std::string& name, const std::string& sql, const Params& params, Result& result,
                  bool spin = true);
  // Runs a change: in a savepoint inside a transaction.
  StoreResult Change(const std::string& name, const std::string& sql, const Params& params, Result& result);
  // The list starts with a comma because it always follows another column: two keys give ", k0,
  // k1", no keys give nothing.
  std::string KeyColumnsList() const {
    std::string list;
    for (size_t k = 0; k < spec_.keys.size(); ++k) list += ", " + ColumnName(k);
    return list;
  }

  // A walk along one index (Seek::kGreater from the row it read last), as
  // a request on several records makes it: from its second step on, the
  // rows that follow are read kReadAhead at a time and served from here,
  // within that one request, until a change of this file.
  struct AheadRow {
    int64_t id;
    std::string data, column;
  };
  struct ReadAhead {
    int key = -1;
    uint64_t request = 0;
    std::string last;  // the index value served last
    std::vector<AheadRow> rows;
    size_t next = 0;
    bool complete = false;  // the rows end the index
  };
  static constexpr int kReadAhead = 64;
  bool Walking(int key, Seek seek, const std::string& bound) const;
  StoreResult ReadAheadRows(int key, const std::string& bound);

  PgStorage& store_;
  std::string prefix_;
  std::string qualified_;
  std::string sequenceName_;
  int32_t oid_;
  ReadAhead ahead_;
};

class PgStorage final : public StorageBackend {
 public:
  PgStorage(std::string conninfo, std::string site) : conninfo_(std::move(conninfo)), site_(std::move(site)) {}

  bool Connect(std::string& error) {
    main_ = OpenConnection(error);
    return main_ != nullptr;
  }

  std::string Describe() const override {
    std::string where = PQdb(main_->conn) ? PQdb(main_->conn) : "?";
    const char* host = PQhost(main_->conn);
    return "PostgreSQL database " + where + (host ? " on " + std::string(host) : std::string()) +
           (site_.empty() ? ", a schema per data directory" : ", site " + site_);
  }

  std::string IdentityOf(const std::string& path) override {
    Placeholder names;
    if (!ReadPlaceholder(path, names)) return "";
    return names.schema + "/" + names.table;
  }

  StoreResult Create(const std::string& path, const FileSpec& spec, bool replace, std::string& error) override;
  OpenResult Open(const std::string& path, std::shared_ptr<StoredFile>& file, std::string& error) override;

  void Enter(ClientId client) override {
    current_ = client;
    ++request_;
  }
  // Counts the engine's requests: a read-ahead serves only the request that made it.
  uint64_t request() const { return request_; }

  StoreResult Join(ClientId client, StoredFile&, std::string& error) override {
    // A transaction belongs to the client and not to a file: joining with a second file finds the
    // first one's transaction and uses it, with no second BEGIN.
    if (transactions_.count(client)) return StoreResult::kOk;
    std::unique_ptr<Connection> connection;
    if (!idle_.empty()) {
      // A reused connection keeps its prepared statements, which saves both the login and
      // preparing them again.
      connection = std::move(idle_.back());
      idle_.pop_back();
    } else {
      connection = OpenConnection(error);
      if (!connection) return StoreResult::kError;
    }
    Result begun(PQexec(connection->conn, "BEGIN"));
    if (!begun.ok()) {
      error = PQerrorMessage(connection->conn);
      return StoreResult::kError;
    }
    // Registered only after BEGIN worked. On the failure path above, the connection is closed and
    // the client stays outside a transaction.
    transactions_[client] = std::move(connection);
    return StoreResult::kOk;
  }

  StoreResult Commit(ClientId client, const std::vector<StoredFile*>&, std::string& error) override {
    return Finish(client, "COMMIT", &error);
  }
  void Rollback(ClientId client, const std::vector<StoredFile*>&) override { Finish(client, "ROLLBACK", nullptr); }

  // Locks are taken on the main session even when the client is in a transaction, so they last
  // beyond its end, until UnlockRow or the loss of the session. The keys are the table's oid and
  // the row id.
  StoreResult LockRow(StoredFile& file, int64_t rowid) override {
    Params params;
    params.Int(static_cast<PgFile&>(file).oid());
    // Ids above 2147483647 wrap to negative int4 values: 3000000000 becomes -1294967296. No two
    // ids up to the table's limit share a key.
    params.Int(static_cast<int32_t>(static_cast<uint32_t>(rowid)));
    Result result;
    StoreResult status = Run(*main_, "lock", "SELECT pg_try_advisory_lock($1::int4, $2::int4)", params, result);
    if (status != StoreResult::kOk) return status;
    // The statement asks for binary results, so a boolean is the single byte 1 or 0. The try
    // variant answers at once instead of waiting for the holder.
    if (result.rows() != 1 || result.Bytes(0, 0) != std::string(1, '\1')) return StoreResult::kLocked;
    // Remembered because Update and Delete may run on another session, where this lock would look
    // like someone else's.
    held_.insert({static_cast<PgFile&>(file).oid(), rowid});
    return StoreResult::kOk;
  }

  void UnlockRow(StoredFile& file, int64_t rowid) override {
    Params params;
    params.Int(static_cast<PgFile&>(file).oid());
    params.Int(static_cast<int32_t>(static_cast<uint32_t>(rowid)));
    Result result;
    Run(*main_, "unlock", "SELECT pg_advisory_unlock($1::int4, $2::int4)", params, result);
    held_.erase({static_cast<PgFile&>(file).oid(), rowid});
  }

  Status WriteSnapshot(const std::string& sourceDir, int destinationFd,
                       const std::function<StoredFile*(const std::string&)>&,
                       std::vector<SnapshotEntry>& written) override;
  Status LoadSnapshot(int sourceFd, const std::string& intoDir, bool replace,
                      std::vector<SnapshotEntry>& loaded) override;

  bool HoldsLock(int32_t oid, int64_t rowid) const { return held_.count({oid, rowid}) != 0; }
  bool InTransaction() const { return transactions_.count(current_) != 0; }
  // Gives the entered client's transaction connection, or the main one when it has no transaction.
  // Reads inside a transaction thereby see its uncommitted changes.
  Connection& Current() {
    auto it = transactions_.find(current_);
    return it != transactions_.end() ? *it->second : *main_;
  }
  int NextFileNumber() { return ++fileNumber_; }

  // Runs `sql` prepared as `name` on `connection`; a lost main connection
  // is made again once.
  StoreResult Run(Connection& connection, const std::string& name, const std::string& sql, const Params& params,
                  Result& result, std::string* errorOut = nullptr, bool spin = true);
  std::string Quote(const std::string& identifier) {
    char* quoted = PQescapeIdentifier(main_->conn, identifier.data(), identifier.size());
    std::string text = quoted ? quoted : "\"\"";
    PQfreemem(quoted);
    return text;
  }
  // The schema of the data directory `canonical` (its real path): the
  // site, or without one the directory's own (DirectorySchema).
  StoreResult SchemaFor(const std::string& canonical, std::string& schema, std::string& error);
  // The schema of the data directory `dir` (resolved to its real path), as
  // SchemaFor names it.
  Status DirectorySchema(const std::string& dir, std::string& schema);
  std::string lastError;

 private:
  std::unique_ptr<Connection> OpenConnection(std::string& error) {
    auto connection = std::make_unique<Connection>();
    connection->conn = PQconnectdb(conninfo_.c_str());
    if (PQstatus(connection->conn) != CONNECTION_OK) {
      error = PQerrorMessage(connection->conn);
      return nullptr;
    }
    Result set(PQexec(connection->conn, kSessionSettings));
    if (!set.ok()) {
      error = PQerrorMessage(connection->conn);
      return nullptr;
    }
    return connection;
  }

  StoreResult Finish(ClientId client, const char* command, std::string* error) {
    auto it = transactions_.find(client);
    // A client that never joined has nothing to finish, and that counts as success.
    if (it == transactions_.end()) return StoreResult::kOk;
    // Taken out of the map before the command runs, so the client is outside the transaction
    // whatever the outcome.
    std::unique_ptr<Connection> connection = std::move(it->second);
    transactions_.erase(it);
    Result result(PQexec(connection->conn, command));
    bool ok = result.ok() && PQstatus(connection->conn) == CONNECTION_OK;
    if (!ok && error) *error = PQerrorMessage(connection->conn);
    // COMMIT of an aborted transaction answers ROLLBACK: that is a failure too.
    if (ok && std::strcmp(command, "COMMIT") == 0 && std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0) {
      ok = false;
      if (error) *error = "the transaction was rolled back by the database";
    }
    // Only a live session with no open transaction may be handed to the next client. Any other is
    // closed when `connection` goes out of scope, which ends its transaction on the server.
    if (PQstatus(connection->conn) == CONNECTION_OK && PQtransactionStatus(connection->conn) == PQTRANS_IDLE) {
      idle_.push_back(std::move(connection));
    }
    return ok ? StoreResult::kOk : StoreResult::kError;
  }

  // The tables of `schema` that placeholders in `dir` name.
  std::set<std::string> ClaimedTables(const std::string& dir, const std::string& schema);
  // The name the table of the new file `base` in `canonical` gets: `base`,
  // or "base~N" past the names that placeholders claim or that other
  // directories' files hold. A table of that name left by a deleted file
  // of this same directory is dropped (`drop`) and its name taken again.
  bool ChooseTableName(const std::string& base, const std::string& canonical, const std::string& catalog,
                       const std::set<std::string>& claimed, const std::function<bool(const std::string&)>& drop,
                       std::string& table, std::string& error);

  std::string conninfo_;
  std::string site_;
  std::unordered_map<std::string, std::string> directorySchemas_;  // real path -> schema
  std::unique_ptr<Connection> main_;
  std::unordered_map<ClientId, std::unique_ptr<Connection>> transactions_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::set<std::pair<int32_t, int64_t>> held_;
  ClientId current_ = 0;
  uint64_t request_ = 0;
  int fileNumber_ = 0;
};

// Turns a failed result into a status by its SQLSTATE and puts the server's text in `error`. With
// no result, the connection's message is used and the status is kError.
StoreResult Failure(const Result& result, PGconn* conn, std::string& error) {
  error = result.get() ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn);
  std::string state = result.State();
  if (state == "23505") return StoreResult::kDuplicate;      // unique_violation
  if (state == "23514" || state == "53100") return StoreResult::kFull;  // position check, disk full
  if (state == "55P03") return StoreResult::kLocked;         // lock_not_available (lock_timeout)
  return StoreResult::kError;
}

// PQexecPrepared; with `spin`, the answer of the server may first be
// waited for by polling the connection for a short while (at most 200 us,
// platform/spin_wait.h: never on one processor, and only while the answers
// come that soon): a read answered in that time costs no sleep and wake-up
// of this process, a good part of a round trip. Changes that commit (and
// wait for the disk) do not spin.
PGresult* ExecPrepared(PGconn* conn, const std::string& name, int count, const std::vector<const char*>& values,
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
StoreResult PgStorage::Run(Connection& connection, const std::string& name, const std::string& sql,
                           const Params& params, Result& result, std::string* errorOut, bool spin) {
  std::string& error = errorOut ? *errorOut : lastError;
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
    error = PQerrorMessage(connection.conn);
    return StoreResult::kError;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!connection.prepared.count(name)) {
      Result prepared(PQprepare(connection.conn, name.c_str(), sql.c_str(), params.count(), nullptr));
      if (prepared.ok()) {
        connection.prepared.insert(name);
      } else if (!lost(prepared)) {
        return Failure(prepared, connection.conn, error);
      }
    }
    if (connection.prepared.count(name)) {
      std::vector<const char*> values;
      std::vector<int> lengths, formats;
      params.Fill(values, lengths, formats);
      result = ExecPrepared(connection.conn, name, params.count(), values, lengths, formats, spin);
      if (result.ok()) return StoreResult::kOk;
      if (!lost(result)) return Failure(result, connection.conn, error);
      if (!spin) {  // a change under way when the connection went: not sent again
        Failure(result, connection.conn, error);
        reconnect();
        return StoreResult::kError;
      }
    }
    if (attempt > 0 || !reconnect()) break;
  }
  error = PQerrorMessage(connection.conn);
  return StoreResult::kError;
}

std::set<std::string> PgStorage::ClaimedTables(const std::string& dir, const std::string& schema) {
  std::set<std::string> claimed;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      Placeholder names;
      if (entry->d_name[0] != '.' && ReadPlaceholder(dir + "/" + entry->d_name, names) && names.schema == schema) {
        claimed.insert(names.table);
      }
    }
    closedir(d);
  }
  return claimed;
}

StoreResult PgStorage::SchemaFor(const std::string& canonical, std::string& schema, std::string& error) {
  if (!site_.empty()) {
    schema = site_;
    return StoreResult::kOk;
  }
  if (auto known = directorySchemas_.find(canonical); known != directorySchemas_.end()) {
    schema = known->second;
    return StoreResult::kOk;
  }
  // The directory's name for the reader, and a digest of its whole path for
  // uniqueness: "/srv/a/shipping" and "/srv/b/shipping" never meet.
  Params p;
  p.Bytes(canonical);
  std::vector<const char*> v;
  std::vector<int> l, f;
  p.Fill(v, l, f);
  Result digest(PQexecParams(main_->conn, "SELECT encode(sha256($1::bytea), 'hex')", 1, nullptr, v.data(),
                             l.data(), f.data(), 0));
  if (!digest.ok() || digest.rows() != 1) {
    error = PQresultErrorMessage(digest.get());
    return StoreResult::kError;
  }
  schema = BaseName(canonical).substr(0, kSchemaNameBytes) + "_" +
           std::string(PQgetvalue(digest.get(), 0, 0)).substr(0, kSchemaDigestDigits);
  directorySchemas_[canonical] = schema;
  return StoreResult::kOk;
}

bool PgStorage::ChooseTableName(const std::string& base, const std::string& canonical, const std::string& catalog,
                                const std::set<std::string>& claimed,
                                const std::function<bool(const std::string&)>& drop, std::string& table,
                                std::string& error) {
  table = base;
  for (int n = 2;; table = base + "~" + std::to_string(n++)) {
    if (claimed.count(table)) continue;
    Params p;
    p.Text(table);
    std::vector<const char*> v;
    std::vector<int> l, f;
    p.Fill(v, l, f);
    Result owner(PQexecParams(main_->conn, ("SELECT directory FROM " + catalog + " WHERE name = $1").c_str(), 1,
                              nullptr, v.data(), l.data(), f.data(), 0));
    if (!owner.ok()) {
      error = PQresultErrorMessage(owner.get());
      return false;
    }
    if (owner.rows() == 0) return true;
    // Only this directory's own deleted file is replaced; a table of
    // another directory (or of unknown origin) is never touched.
    if (!PQgetisnull(owner.get(), 0, 0) && canonical == PQgetvalue(owner.get(), 0, 0)) return drop(table);
  }
}

StoreResult PgStorage::Create(const std::string& path, const FileSpec& spec, bool replace, std::string& error) {
  const std::string base = BaseName(path);
  const std::string dir = DirectoryOfPath(path);
  char* real = realpath(dir.c_str(), nullptr);
  const std::string canonical = real != nullptr ? real : dir;
  std::free(real);
  std::string schema;
  if (base.empty() || base.size() > kMaxNameBytes) return StoreResult::kNotFound;
  if (StoreResult named = SchemaFor(canonical, schema, error); named != StoreResult::kOk) return named;
  if (schema.empty() || schema.size() > kMaxNameBytes) return StoreResult::kNotFound;
  Placeholder previous;
  bool other = false;
  bool exists = ReadPlaceholder(path, previous, &other) || other;
  if (exists && !replace) return StoreResult::kExists;

  PGconn* conn = main_->conn;
  const std::string s = Quote(schema);
  const std::string catalog = s + ".shiptab_files";
  auto exec = [&](const std::string& sql) {
    Result r(PQexec(conn, sql.c_str()));
    if (!r.ok()) error = PQresultErrorMessage(r.get());
    return r.ok();
  };
  auto dropTable = [&](const std::string& table) {
    Params p;
    p.Text(table);
    std::vector<const char*> v;
    std::vector<int> l, f;
    p.Fill(v, l, f);
    Result r(PQexecParams(conn, ("DELETE FROM " + catalog + " WHERE name = $1").c_str(), 1, nullptr, v.data(),
                          l.data(), f.data(), 0));
    return r.ok() && exec("DROP TABLE IF EXISTS " + s + "." + Quote(table)) &&
           exec("DROP SEQUENCE IF EXISTS " + s + "." + Quote(table + "$seq"));
  };
  // The catalog names the directory of each file's table (its real path),
  // so that a Create replaces only a table of its own directory.
  if (!exec("CREATE SCHEMA IF NOT EXISTS " + s) ||
      !exec("CREATE TABLE IF NOT EXISTS " + catalog + "(name text PRIMARY KEY, spec bytea NOT NULL)") ||
      !exec("ALTER TABLE " + catalog + " ADD COLUMN IF NOT EXISTS directory text") || !exec("BEGIN")) {
    return StoreResult::kError;
  }
  bool ok = exec("LOCK TABLE " + catalog + " IN EXCLUSIVE MODE");
  // Only the table the file replaces goes: the one its placeholder names.
  if (ok && exists && !other && previous.schema == schema) ok = dropTable(previous.table);
  std::set<std::string> claimed = ClaimedTables(dir, schema);
  if (exists && !other) claimed.erase(previous.table);
  std::string table;
  ok = ok && ChooseTableName(base, canonical, catalog, claimed, dropTable, table, error);
  if (ok) {
    const std::string t = s + "." + Quote(table);
    std::string sql = "CREATE TABLE " + t +
                      "(id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY CHECK (id BETWEEN 1 AND " +
                      std::to_string(kMaxPosition) + "), data bytea NOT NULL";
    for (size_t k = 0; k < spec.keys.size(); ++k) sql += ", " + ColumnName(k) + " bytea";
    sql += ")";
    ok = exec(sql);
    for (size_t k = 0; ok && k < spec.keys.size(); ++k) {
      ok = exec("CREATE UNIQUE INDEX " + Quote(table + "$k" + std::to_string(k)) + " ON " + t + "(" +
                ColumnName(k) + ")");
    }
    ok = ok && exec("CREATE SEQUENCE " + s + "." + Quote(table + "$seq"));
  }
  if (ok) {
    Params p;
    p.Text(table);
    p.Bytes(spec.bytes);
    p.Text(canonical);
    std::vector<const char*> v;
    std::vector<int> l, f;
    p.Fill(v, l, f);
    Result r(PQexecParams(conn, ("INSERT INTO " + catalog + "(name, spec, directory) VALUES ($1, $2, $3)").c_str(),
                          3, nullptr, v.data(), l.data(), f.data(), 0));
    ok = r.ok();
    if (!ok) error = PQresultErrorMessage(r.get());
  }
  if (!ok) {
    std::string reason = error;
    exec("ROLLBACK");
    error = reason;
    return StoreResult::kError;
  }
  // The placeholder once the table is committed.
  if (!exec("COMMIT")) return StoreResult::kError;
  return PutPlaceholder(path, {schema, table}, error) ? StoreResult::kOk : StoreResult::kError;
}

OpenResult PgStorage::Open(const std::string& path, std::shared_ptr<StoredFile>& file, std::string& error) {
  Placeholder names;
  bool other = false;
  if (!ReadPlaceholder(path, names, &other)) {
    if (other) return OpenResult::kNotKeyed;
    return ConfinedAccess(path, F_OK) == 0 ? OpenResult::kNotKeyed : OpenResult::kMissing;
  }
  // Anyone who may write into the directory may write a placeholder: it
  // opens only a table of the directory's own site.
  std::string schema;
  if (Status named = DirectorySchema(DirectoryOfPath(path), schema); !named.ok()) {
    error = named.message();
    return OpenResult::kError;
  }
  if (names.schema != schema) return OpenResult::kNotKeyed;
  const std::string s = Quote(names.schema);
  const std::string qualified = s + "." + Quote(names.table);
  Params params;
  params.Text(names.table);
  params.Text(qualified);
  Result result;
  // The catalog's name is quoted and fixed per schema: one statement each.
  StoreResult status = Run(*main_, "open_" + std::to_string(std::hash<std::string>()(names.schema)),
                           "SELECT spec, to_regclass($2)::oid::int8 FROM " + s + ".shiptab_files WHERE name = $1",
                           params, result, &error);
  if (status != StoreResult::kOk) {
    std::string state = result.State();
    if (state == "42P01" || state == "3F000") return OpenResult::kNotKeyed;  // no catalog: a stray placeholder
    return OpenResult::kError;
  }
  if (result.rows() != 1 || result.IsNull(0, 1)) return OpenResult::kNotKeyed;
  FileSpec spec;
  std::string reason, bytes = result.Bytes(0, 0);
  if (!ParseFileSpec(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), spec, reason)) {
    return OpenResult::kNotKeyed;
  }
  auto oid = static_cast<int32_t>(static_cast<uint32_t>(result.Int(0, 1)));
  // nextval takes the sequence's name as text: quoted parts joined by a dot.
  std::string sequence = s + "." + Quote(names.table + "$seq");
  file = std::make_shared<PgFile>(*this, NextFileNumber(), path, names, qualified, sequence, oid, std::move(spec));
  return OpenResult::kOk;
}

// --- snapshots (backup_pg.h) ----------------------------------------------

// The placeholders of `dir` that name tables of `schema`.
std::vector<PgFileTable> PlaceholdersIn(const std::string& dir, const std::string& schema) {
  std::vector<PgFileTable> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      Placeholder names;
      if (entry->d_name[0] != '.' && ReadPlaceholder(dir + "/" + entry->d_name, names) && names.schema == schema) {
        files.push_back({entry->d_name, names.table});
      }
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
  return files;
}

Status PgStorage::DirectorySchema(const std::string& dir, std::string& schema) {
  char* real = realpath(dir.c_str(), nullptr);
  const std::string canonical = real != nullptr ? real : dir;
  std::free(real);
  std::string error;
  if (SchemaFor(canonical, schema, error) != StoreResult::kOk) return Status::IoError("the site of " + dir + ": " + error);
  return Status::Ok();
}

Status PgStorage::WriteSnapshot(const std::string& sourceDir, int destinationFd,
                                const std::function<StoredFile*(const std::string&)>&,
                                std::vector<SnapshotEntry>& written) {
  std::string error;
  std::unique_ptr<Connection> connection = OpenConnection(error);
  if (!connection) return Status::Unavailable("cannot reach the database: " + error);
  std::string schema;
  if (Status named = DirectorySchema(sourceDir, schema); !named.ok()) return named;
  return WritePgSnapshot(connection->conn, schema, PlaceholdersIn(sourceDir, schema), destinationFd, written);
}

Status PgStorage::LoadSnapshot(int sourceFd, const std::string& intoDir, bool replace,
                               std::vector<SnapshotEntry>& loaded) {
  std::string error;
  std::unique_ptr<Connection> connection = OpenConnection(error);
  if (!connection) return Status::Unavailable("cannot reach the database: " + error);
  std::string schema;
  if (Status named = DirectorySchema(intoDir, schema); !named.ok()) return named;
  std::vector<std::string> tables;
  Result catalog(PQexec(connection->conn, ("SELECT name FROM " + Quote(schema) + ".shiptab_files").c_str()));
  for (int i = 0; catalog.ok() && i < catalog.rows(); ++i) tables.push_back(PQgetvalue(catalog.get(), i, 0));
  shiptab::Result<bool> holds = PgTablesHoldData(connection->conn, schema, tables);
  if (!holds.ok()) return holds.status();
  if (*holds && !replace) return Status::Exists("the site " + schema + " holds records");
  for (const std::string& name : KeyedFileNamesIn(sourceFd)) {
    const std::string source = PathInOpenDirectory(sourceFd, name);
    FileSpec spec;
    uint64_t sequence = 0;
    Status head = ReadKeyedFileHead(source, spec, sequence);
    if (!head.ok()) return head;
    const std::string path = intoDir + "/" + name;
    if (Create(path, spec, true, error) != StoreResult::kOk) return Status::IoError(path + ": " + error);
    Placeholder names;
    if (!ReadPlaceholder(path, names)) return Status::IoError(path + ": no placeholder after its creation");
    shiptab::Result<uint64_t> rows = LoadPgTable(connection->conn, names.schema, names.table, source);
    if (!rows.ok()) return rows.status().Annotate(name);
    loaded.push_back({name, *rows});
  }
  return Status::Ok();
}

// --- the file's statements ---------------------------------------------

StoreResult PgFile::Run(const std::string& name, const std::string& sql, const Params& params, Result& result,
                        bool spin) {
  return store_.Run(store_.Current(), prefix_ + name, sql, params, result, &lastError_, spin);
}

// Inside a transaction a change runs in a savepoint, so that a refused one
// leaves the transaction's other changes: the savepoint, the statement and
// its release go to the server together (one round trip, libpq's pipeline);
// a statement that fails is rolled back to the savepoint after.
StoreResult PgFile::Change(const std::string& name, const std::string& sql, const Params& params, Result& result) {
  if (!store_.InTransaction()) return Run(name, sql, params, result, false);  // it commits: no spin
  Connection& connection = store_.Current();
  PGconn* conn = connection.conn;
  const std::string statement = prefix_ + name;
  if (!connection.prepared.count(statement)) {
    Result prepared(PQprepare(conn, statement.c_str(), sql.c_str(), params.count(), nullptr));
    if (!prepared.ok()) return Failure(prepared, conn, lastError_);
    connection.prepared.insert(statement);
  }
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  params.Fill(values, lengths, formats);
  if (!PQenterPipelineMode(conn) ||
      !PQsendQueryParams(conn, "SAVEPOINT shiptab_change", 0, nullptr, nullptr, nullptr, nullptr, 1) ||
      !PQsendQueryPrepared(conn, statement.c_str(), params.count(), values.data(), lengths.data(), formats.data(),
                           1) ||
      !PQsendQueryParams(conn, "RELEASE SAVEPOINT shiptab_change", 0, nullptr, nullptr, nullptr, nullptr, 1) ||
      !PQpipelineSync(conn)) {
    lastError_ = PQerrorMessage(conn);
    PQexitPipelineMode(conn);
    return StoreResult::kError;
  }
  // The three results, each followed by a null one, then the sync.
  Result savepoint, released;
  bool synced = false;
  for (int n = 0; n < 3; ++n) {
    Result& into = n == 0 ? savepoint : n == 1 ? result : released;
    into = PQgetResult(conn);
    if (into.get() && PQresultStatus(into.get()) == PGRES_PIPELINE_SYNC) {
      synced = true;
      break;
    }
    while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
  }
  while (!synced) {
    Result next(PQgetResult(conn));
    if (!next.get() || PQresultStatus(next.get()) == PGRES_PIPELINE_SYNC) synced = true;
  }
  PQexitPipelineMode(conn);
  if (!savepoint.ok()) return Failure(savepoint, conn, lastError_);
  if (!result.ok()) {
    StoreResult status = Failure(result, conn, lastError_);
    Result undone(PQexec(conn, "ROLLBACK TO SAVEPOINT shiptab_change; RELEASE SAVEPOINT shiptab_change"));
    if (!undone.ok()) return StoreResult::kError;
    return status;
  }
  if (!released.ok()) return Failure(released, conn, lastError_);
  return StoreResult::kOk;
}

uint64_t PgFile::NextSequence() {
  Params params;
  params.Text(sequenceName_);
  Result result;
  if (Run("nextval", "SELECT nextval($1::regclass)", params, result) != StoreResult::kOk || result.rows() != 1) {
    return sequence_ + 1;  // the insert then fails on its own if the database is gone
  }
  sequence_ = static_cast<uint64_t>(result.Int(0, 0));
  return sequence_;
}

bool PgFile::Walking(int key, Seek seek, const std::string& bound) const {
  return seek == Seek::kGreater && ahead_.key == key && ahead_.request == store_.request() && bound == ahead_.last;
}

StoreResult PgFile::ReadAheadRows(int key, const std::string& bound) {
  const std::string name = ColumnName(static_cast<size_t>(key));
  Params params;
  params.Bytes(bound);
  Result result;
  StoreResult status = Run("ahead_" + name,
                           "SELECT id, data, " + name + " FROM " + qualified_ + " WHERE " + name + " > $1 ORDER BY " +
                               name + " ASC LIMIT " + std::to_string(kReadAhead),
                           params, result);
  if (status != StoreResult::kOk) return status;
  ahead_.rows.clear();
  for (int i = 0; i < result.rows(); ++i) ahead_.rows.push_back({result.Int(i, 0), result.Bytes(i, 1), result.Bytes(i, 2)});
  ahead_.next = 0;
  ahead_.complete = result.rows() < kReadAhead;
  return StoreResult::kOk;
}

StoreResult PgFile::SeekKey(int key, Seek seek, const std::string& bound, int64_t& rowid, std::string& data,
                            std::string& column) {
  if (Walking(key, seek, bound)) {
    if (ahead_.next == ahead_.rows.size() && !ahead_.complete) {
      if (StoreResult status = ReadAheadRows(key, bound); status != StoreResult::kOk) {
        ahead_ = ReadAhead{};
        return status;
      }
    }
    if (ahead_.next == ahead_.rows.size()) return StoreResult::kNotFound;
    const AheadRow& row = ahead_.rows[ahead_.next++];
    rowid = row.id;
    data = row.data;
    column = row.column;
    ahead_.last = column;
    return StoreResult::kOk;
  }
  ahead_ = ReadAhead{};
  static const char* const kCompare[] = {">=", ">", "<=", "<"};
  static const char* const kOrder[] = {"ASC", "ASC", "DESC", "DESC"};
  const int kind = static_cast<int>(seek);
  const std::string name = ColumnName(static_cast<size_t>(key));
  Params params;
  params.Bytes(bound);
  Result result;
  StoreResult status =
      Run("seek" + std::to_string(kind) + "_" + name,
          "SELECT id, data, " + name + " FROM " + qualified_ + " WHERE " + name + " " + kCompare[kind] +
              " $1 ORDER BY " + name + " " + kOrder[kind] + " LIMIT 1",
          params, result);
  if (status != StoreResult::kOk) return status;
  if (result.rows() == 0) return StoreResult::kNotFound;
  rowid = result.Int(0, 0);
  data = result.Bytes(0, 1);
  column = result.Bytes(0, 2);
  if (seek == Seek::kGreater || seek == Seek::kGreaterOrEqual) {
    ahead_.key = key;
    ahead_.request = store_.request();
    ahead_.last = column;
  }
  return StoreResult::kOk;
}

StoreResult PgFile::StepRow(Step step, int64_t from, int64_t& rowid, std::string& data) {
  // Indexed by Step in enum order: the first two kinds start at an end of the file, the others
  // move on from `from`.
  static const char* const kWhere[] = {"", "", " WHERE id > $1", " WHERE id < $1"};
  static const char* const kOrder[] = {"ASC", "DESC", "ASC", "DESC"};
  const int kind = static_cast<int>(step);
  Params params;
  // The number of values sent must match the statement, and the first two kinds have no $1.
  // Because the test is on the id, stepping also works when the row `from` has been deleted.
  if (step == Step::kNext || step == Step::kPrevious) params.Int(from);
  Result result;
  StoreResult status = Run("step" + std::to_string(kind),
                           "SELECT id, data FROM " + qualified_ + kWhere[kind] + " ORDER BY id " + kOrder[kind] +
                               " LIMIT 1",
                           params, result);
  if (status != StoreResult::kOk) return status;
  if (result.rows() == 0) return StoreResult::kNotFound;
  rowid = result.Int(0, 0);
  data = result.Bytes(0, 1);
  return StoreResult::kOk;
}

StoreResult PgFile::ReadRow(int64_t rowid, std::string& data, KeyColumns* columns) {
  Params params;
  params.Int(rowid);
  Result result;
  StoreResult status = Run("read", "SELECT data" + KeyColumnsList() + " FROM " + qualified_ + " WHERE id = $1",
                           params, result);
  if (status != StoreResult::kOk) return status;
  if (result.rows() == 0) return StoreResult::kNotFound;
  data = result.Bytes(0, 0);
  if (columns) {
    columns->assign(spec_.keys.size(), std::nullopt);
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
      // Column 0 is the record, so key k is found in column k + 1.
      int column = static_cast<int>(k) + 1;
      if (!result.IsNull(0, column)) (*columns)[k] = result.Bytes(0, column);
    }
  }
  return StoreResult::kOk;
}

// Keys with duplicates get their sequence number from the file's sequence
// in the statement itself, in place of the stand-in the engine appended.
StoreResult PgFile::Insert(const uint8_t* record, KeyColumns& columns, uint64_t, int64_t& rowid) {
  ahead_ = ReadAhead{};
  Params params;
  params.Bytes(record, spec_.recordLength);
  params.Text(sequenceName_);
  std::string values;
  for (size_t k = 0; k < columns.size(); ++k) {
    params.Column(columns[k]);
    const std::string p = "$" + std::to_string(k + 3) + "::bytea";
    values += spec_.keys[k].duplicates ? ", CASE WHEN " + p + " IS NULL THEN NULL ELSE substring(" + p +
                                             " from 1 for length(" + p + ") - 8) || int8send(nextval($2::regclass)) END"
                                       : ", " + p;
  }
  Result result;
  StoreResult status = Change("insert",
                              "INSERT INTO " + qualified_ + "(data" + KeyColumnsList() + ") VALUES ($1" + values +
                                  ") ON CONFLICT DO NOTHING RETURNING id" + KeyColumnsList(),
                              params, result);
  if (status != StoreResult::kOk) return status;
  if (result.rows() == 0) return StoreResult::kDuplicate;
  rowid = result.Int(0, 0);
  for (size_t k = 0; k < columns.size(); ++k) {
    int column = static_cast<int>(k) + 1;
    columns[k] = result.IsNull(0, column) ? std::nullopt : std::optional<std::string>(result.Bytes(0, column));
  }
  return StoreResult::kOk;
}

StoreResult PgFile::Update(int64_t rowid, const uint8_t* record, const KeyColumns& columns, uint64_t) {
  ahead_ = ReadAhead{};
  Params params;
  params.Bytes(record, spec_.recordLength);
  std::string assignments;
  for (size_t k = 0; k < columns.size(); ++k) {
    params.Column(columns[k]);
    assignments += ", " + ColumnName(k) + " = $" + std::to_string(k + 2);
  }
  params.Int(rowid);
  const size_t n = columns.size();
  const std::string id = "$" + std::to_string(n + 2);
  const std::string update = "UPDATE " + qualified_ + " SET data = $1" + assignments + " WHERE id = " + id;
  Result result;
  if (store_.HoldsLock(oid_, rowid)) {
    StoreResult status = Change("update", update, params, result);
    if (status != StoreResult::kOk) return status;
    return std::strcmp(PQcmdTuples(result.get()), "0") == 0 ? StoreResult::kNotFound : StoreResult::kOk;
  }
  // Unless this record manager holds its lock, the row must be free of
  // every other record manager's lock.
  params.Int(oid_);
  params.Int(static_cast<int32_t>(static_cast<uint32_t>(rowid)));
  StoreResult status =
      Change("update_free",
             "WITH l AS (SELECT pg_try_advisory_xact_lock_shared($" + std::to_string(n + 3) + "::int4, $" +
                 std::to_string(n + 4) + "::int4) AS free), u AS (" + update + " AND (SELECT free FROM l) RETURNING 1) "
                 "SELECT (SELECT free FROM l), (SELECT count(*) FROM u)",
             params, result);
  if (status != StoreResult::kOk) return status;
  if (result.Bytes(0, 0) != std::string(1, '\1')) return StoreResult::kLocked;
  return result.Int(0, 1) == 0 ? StoreResult::kNotFound : StoreResult::kOk;
}

StoreResult PgFile::Delete(int64_t rowid) {
  ahead_ = ReadAhead{};
  Params params;
  params.Int(rowid);
  const std::string remove = "DELETE FROM " + qualified_ + " WHERE id = $1";
  Result result;
  if (store_.HoldsLock(oid_, rowid)) {
    StoreResult status = Change("delete", remove, params, result);
    if (status != StoreResult::kOk) return status;
    return std::strcmp(PQcmdTuples(result.get()), "0") == 0 ? StoreResult::kNotFound : StoreResult::kOk;
  }
  params.Int(oid_);
  params.Int(static_cast<int32_t>(static_cast<uint32_t>(rowid)));
  StoreResult status = Change("delete_free",
                              "WITH l AS (SELECT pg_try_advisory_xact_lock_shared($2::int4, $3::int4) AS free), "
                              "u AS (" + remove + " AND (SELECT free FROM l) RETURNING 1) "
                              "SELECT (SELECT free FROM l), (SELECT count(*) FROM u)",
                              params, result);
  if (status != StoreResult::kOk) return status;
  if (result.Bytes(0, 0) != std::string(1, '\1')) return StoreResult::kLocked;
  return result.Int(0, 1) == 0 ? StoreResult::kNotFound : StoreResult::kOk;
}

// One COPY in one transaction on the main connection.
StoreResult PgFile::InsertMany(const std::vector<std::string>& records) {
  ahead_ = ReadAhead{};
  if (store_.InTransaction()) {
    lastError_ = "a bulk load cannot join a transaction";
    return StoreResult::kError;
  }
  PGconn* conn = store_.Current().conn;
  auto fail = [&](const std::string& why) {
    lastError_ = why;
    Result r(PQexec(conn, "ROLLBACK"));
    return StoreResult::kError;
  };
  Result begun(PQexec(conn, "BEGIN"));
  if (!begun.ok()) return fail(PQerrorMessage(conn));
  // A block of sequence numbers for the duplicate keys.
  uint64_t first = 0;
  if (spec_.hasDuplicateKeys && !records.empty()) {
    Params params;
    params.Text(sequenceName_);
    params.Int(static_cast<int64_t>(records.size()));
    Result r;
    if (store_.Run(store_.Current(), prefix_ + "reserve",
                   "SELECT setval($1::regclass, nextval($1::regclass) + $2 - 1) - $2 + 1", params, r,
                   &lastError_) != StoreResult::kOk) {
      return fail(lastError_);
    }
    first = static_cast<uint64_t>(r.Int(0, 0));
  }
  Result copy(PQexec(conn, ("COPY " + qualified_ + "(data" + KeyColumnsList() + ") FROM STDIN").c_str()));
  if (PQresultStatus(copy.get()) != PGRES_COPY_IN) return fail(PQerrorMessage(conn));
  static const char kHex[] = "0123456789abcdef";
  auto hex = [&](std::string& line, const std::string& bytes) {
    line += "\\\\x";
    for (unsigned char ch : bytes) {
      line.push_back(kHex[ch >> 4]);
      line.push_back(kHex[ch & 15]);
    }
  };
  std::string line;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].size() != spec_.recordLength) {
      PQputCopyEnd(conn, "record of another length");
      Result end(PQgetResult(conn));
      return fail("record of another length");
    }
    line.clear();
    hex(line, records[i]);
    KeyColumns columns = ColumnsFor(reinterpret_cast<const uint8_t*>(records[i].data()), first + i);
    for (const auto& column : columns) {
      line.push_back('\t');
      if (column) {
        hex(line, *column);
      } else {
        line += "\\N";
      }
    }
    line.push_back('\n');
    if (PQputCopyData(conn, line.data(), static_cast<int>(line.size())) != 1) return fail(PQerrorMessage(conn));
  }
  if (PQputCopyEnd(conn, nullptr) != 1) return fail(PQerrorMessage(conn));
  Result copied(PQgetResult(conn));
  while (PGresult* more = PQgetResult(conn)) PQclear(more);
  if (!copied.ok()) {
    std::string why = PQresultErrorMessage(copied.get());
    StoreResult kind = Failure(copied, conn, why);
    fail(why);
    return kind == StoreResult::kDuplicate ? kind : StoreResult::kError;
  }
  Result committed(PQexec(conn, "COMMIT"));
  if (!committed.ok()) return fail(PQerrorMessage(conn));
  return StoreResult::kOk;
}

StoreResult PgFile::CountRecords(uint32_t& count) {
  Result result;
  StoreResult status = Run("count", "SELECT count(*) FROM " + qualified_, Params(), result);
  // The ids are unique and at most 4294967295, so the count fits in 32 bits. On failure `count` is
  // left unchanged.
  if (status == StoreResult::kOk) count = static_cast<uint32_t>(result.Int(0, 0));
  return status;
}

StoreResult PgFile::CountDistinctKeys(int key, uint32_t& count) {
  const KeyDefinition& definition = spec_.keys[static_cast<size_t>(key)];
  const std::string name = ColumnName(static_cast<size_t>(key));
  // A key with duplicates is counted without its sequence number: with length 2, AB+1, AB+2 and
  // CD+3 give 2. A unique key needs no DISTINCT, as its index already rules out repeats. Both
  // forms leave out rows whose key is NULL.
  const std::string sql = definition.duplicates ? "SELECT count(DISTINCT substring(" + name + " from 1 for " +
                                                      std::to_string(definition.length) + ")) FROM " + qualified_
                                                : "SELECT count(" + name + ") FROM " + qualified_;
  Result result;
  StoreResult status = Run("distinct" + std::to_string(key), sql, Params(), result);
  if (status == StoreResult::kOk) count = static_cast<uint32_t>(result.Int(0, 0));
  return status;
}

}  // namespace

std::unique_ptr<StorageBackend> MakePostgresStorage(const std::string& conninfo, const std::string& site,
                                                    std::string& error) {
  // Checked here because the site becomes the schema's name, and PostgreSQL would shorten one over
  // its limit without an error.
  if (site.size() > kMaxNameBytes) {
    error = "site name longer than " + std::to_string(kMaxNameBytes) + " bytes";
    return nullptr;
  }
  auto storage = std::make_unique<PgStorage>(conninfo, site);
  if (!storage->Connect(error)) return nullptr;
  return storage;
}

shiptab::Result<std::string> ReadConninfoFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Status::NotFound("cannot read " + path + ": " + std::strerror(errno));
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!regular || (info.st_mode & 077) != 0) {
    close(fd);
    return Status::Refused(path + (regular ? " may be read by others than its owner (make it mode 0600)"
                                           : " is not a regular file"));
  }
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < 65536) bytes.append(buffer, got);
  close(fd);
  if (got < 0) return Status::IoError("cannot read " + path + ": " + std::strerror(errno));
  std::string conninfo;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t last = line.find_last_not_of(" \t\r");
    conninfo += (conninfo.empty() ? "" : " ") + line.substr(first, last - first + 1);
  }
  if (conninfo.empty()) return Status::InvalidArgument(path + " holds no connection string");
  return conninfo;
}

bool ConninfoHoldsPassword(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return false;
  bool holds = false;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && o->val[0] != '\0') holds = true;
  }
  PQconninfoFree(options);
  return holds;
}

}  // namespace recmgr
}  // namespace shiptab

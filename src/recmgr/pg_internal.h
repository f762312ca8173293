// The parts of the PostgreSQL back end (pg_storage.h) its three sources
// share, and nothing else includes: the libpq wrappers (a connection, a
// result, the parameters of a statement), the placeholder files, and the
// classes of the back end (PgStorage) and of one file's table (PgFile).
// pg_connection.cpp holds the connections (statements prepared per
// connection, reconnects, the answer polled for); pg_file.cpp the
// placeholders, the choice of a new table's name with the clean-up of one
// a deleted file left, and PgFile's statements; pg_storage.cpp the back
// end's files (naming, Create, Open), snapshots and the conninfo file.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/status.h"
#include "recmgr/storage.h"

namespace shiptab {
namespace recmgr {
namespace pg {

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

struct Connection {
  PGconn* conn = nullptr;
  std::unordered_set<std::string> prepared;
  ~Connection() {
    if (conn) PQfinish(conn);
  }
};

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
    return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK || s == PGRES_COPY_IN;
  }
  int rows() const { return PQntuples(r_); }
  std::string State() const {
    const char* s = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
    return s ? s : "";
  }
  std::string Bytes(int row, int column) const {
    return std::string(PQgetvalue(r_, row, column), static_cast<size_t>(PQgetlength(r_, row, column)));
  }
  bool IsNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
  // An int8 column of a binary result.
  int64_t Int(int row, int column) const {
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
    values_.push_back(std::move(value));
    formats_.push_back(format);
    nulls_.push_back(null);
  }
  std::vector<std::string> values_;
  std::vector<int> formats_;
  std::vector<bool> nulls_;
};

inline std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline std::string ColumnName(size_t key) { return "k" + std::to_string(key); }

struct Placeholder {
  std::string schema;
  std::string table;
};

// Reads the placeholder at `path`: false when there is none or the file is
// something else (`isOther` then says whether a file is there).
bool ReadPlaceholder(const std::string& path, Placeholder& placeholder, bool* isOther = nullptr);
// Puts the placeholder of `names` at `path`: written under a temporary
// name, synced, then renamed into place (the side files of an SQLite file
// of that name removed) and the directory synced. kIoError when it cannot.
Status PutPlaceholder(const std::string& path, const Placeholder& names);

// The Status of a failed statement, by its SQLSTATE, with the server's
// message (kIoError for any other failure).
Status Failure(const Result& result, PGconn* conn);

class PgStorage;

class PgFile final : public StoredFile {
 public:
  PgFile(PgStorage& store, int number, const std::string& path, const Placeholder& names, std::string qualified,
         std::string sequenceName, int32_t oid, FileSpec spec)
      : store_(store), prefix_("f" + std::to_string(number) + "_"), qualified_(std::move(qualified)),
        sequenceName_(std::move(sequenceName)), oid_(oid) {
    path_ = path;
    identity_ = names.schema + "/" + names.table;
    spec_ = std::move(spec);
  }

  uint64_t NextSequence() override;
  // Inserts number their duplicate keys themselves (one round trip).
  uint64_t SequenceForInsert() override { return 1; }
  Status SeekKey(int key, Seek seek, const std::string& bound, int64_t& rowid, std::string& data,
                 std::string& column) override;
  Status StepRow(Step step, int64_t from, int64_t& rowid, std::string& data) override;
  Status ReadRow(int64_t rowid, std::string& data, KeyColumns* columns) override;
  Status Insert(const uint8_t* record, KeyColumns& columns, uint64_t sequenceUsed,
                int64_t& rowid) override;
  Status Update(int64_t rowid, const uint8_t* record, const KeyColumns& columns,
                uint64_t sequenceUsed) override;
  Status Delete(int64_t rowid) override;
  Status InsertMany(const std::vector<std::string>& records) override;
  Status CountRecords(uint32_t& count) override;
  Status CountDistinctKeys(int key, uint32_t& count) override;

  int32_t oid() const { return oid_; }

 private:
  // Runs a statement prepared under `name` on the client's connection
  // (`spin`: see ExecPrepared).
  Status Run(const std::string& name, const std::string& sql, const Params& params, Result& result,
             bool spin = true);
  // Runs a change: in a savepoint inside a transaction.
  Status Change(const std::string& name, const std::string& sql, const Params& params, Result& result);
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
  Status ReadAheadRows(int key, const std::string& bound);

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
    shiptab::Result<std::unique_ptr<Connection>> opened = OpenConnection();
    if (!opened.ok()) {
      error = opened.status().message();
      return false;
    }
    main_ = std::move(opened).value();
    return true;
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

  Status Create(const std::string& path, const FileSpec& spec, bool replace) override;
  // Runs `sql` on the main connection; kIoError with the server's message.
  Status Exec(const std::string& sql);
  // Create's step inside its transaction: the table `table` of the quoted
  // schema `s` for `spec` (positions checked, one unique index per key, the
  // sequence of duplicate keys) and its row in `catalog` naming the
  // directory `canonical`. kIoError with the server's message.
  Status CreateTable(const std::string& s, const std::string& catalog, const std::string& table,
                     const FileSpec& spec, const std::string& canonical);
  Status Open(const std::string& path, std::shared_ptr<StoredFile>& file) override;

  void Enter(ClientId client) override {
    current_ = client;
    ++request_;
  }
  // Counts the engine's requests: a read-ahead serves only the request that made it.
  uint64_t request() const { return request_; }

  Status Join(ClientId client, StoredFile&) override {
    if (transactions_.count(client)) return Status::Ok();
    std::unique_ptr<Connection> connection;
    if (!idle_.empty()) {
      connection = std::move(idle_.back());
      idle_.pop_back();
    } else {
      shiptab::Result<std::unique_ptr<Connection>> opened = OpenConnection();
      if (!opened.ok()) return Status::IoError(opened.status().message());
      connection = std::move(opened).value();
    }
    Result begun(PQexec(connection->conn, "BEGIN"));
    if (!begun.ok()) return Status::IoError(PQerrorMessage(connection->conn));
    transactions_[client] = std::move(connection);
    return Status::Ok();
  }

  Status Commit(ClientId client, const std::vector<StoredFile*>&) override { return Finish(client, "COMMIT"); }
  void Rollback(ClientId client, const std::vector<StoredFile*>&) override { (void)Finish(client, "ROLLBACK"); }

  Status LockRow(StoredFile& file, int64_t rowid) override {
    Params params;
    params.Int(static_cast<PgFile&>(file).oid());
    params.Int(static_cast<int32_t>(static_cast<uint32_t>(rowid)));
    Result result;
    Status status = Run(*main_, "lock", "SELECT pg_try_advisory_lock($1::int4, $2::int4)", params, result);
    if (!status.ok()) return status;
    if (result.rows() != 1 || result.Bytes(0, 0) != std::string(1, '\1')) {
      return Status::Locked("held by another record manager");
    }
    held_.insert({static_cast<PgFile&>(file).oid(), rowid});
    return Status::Ok();
  }

  void UnlockRow(StoredFile& file, int64_t rowid) override {
    Params params;
    params.Int(static_cast<PgFile&>(file).oid());
    params.Int(static_cast<int32_t>(static_cast<uint32_t>(rowid)));
    Result result;
    (void)Run(*main_, "unlock", "SELECT pg_advisory_unlock($1::int4, $2::int4)", params, result);
    held_.erase({static_cast<PgFile&>(file).oid(), rowid});
  }

  Status WriteSnapshot(const std::string& sourceDir, int destinationFd,
                       const std::function<StoredFile*(const std::string&)>&,
                       std::vector<SnapshotEntry>& written) override;
  Status LoadSnapshot(int sourceFd, const std::string& intoDir, bool replace,
                      std::vector<SnapshotEntry>& loaded) override;

  bool HoldsLock(int32_t oid, int64_t rowid) const { return held_.count({oid, rowid}) != 0; }
  bool InTransaction() const { return transactions_.count(current_) != 0; }
  Connection& Current() {
    auto it = transactions_.find(current_);
    return it != transactions_.end() ? *it->second : *main_;
  }
  int NextFileNumber() { return ++fileNumber_; }

  // Runs `sql` prepared as `name` on `connection`; a lost main connection
  // is made again once.
  Status Run(Connection& connection, const std::string& name, const std::string& sql, const Params& params,
             Result& result, bool spin = true);
  std::string Quote(const std::string& identifier) {
    char* quoted = PQescapeIdentifier(main_->conn, identifier.data(), identifier.size());
    std::string text = quoted ? quoted : "\"\"";
    PQfreemem(quoted);
    return text;
  }
  // The schema of the data directory `canonical` (its real path): the
  // site, or without one the directory's own (DirectorySchema).
  Status SchemaFor(const std::string& canonical, std::string& schema);
  // The schema of the data directory `dir` (resolved to its real path), as
  // SchemaFor names it.
  Status DirectorySchema(const std::string& dir, std::string& schema);

 private:
  // A new connection with the session's settings (kUnavailable when the
  // server cannot be reached).
  shiptab::Result<std::unique_ptr<Connection>> OpenConnection();
  // Ends `client`'s transaction with `command` (COMMIT or ROLLBACK); its
  // connection is kept for the next one when it is still sound.
  Status Finish(ClientId client, const char* command);

  // The tables of `schema` that placeholders in `dir` name.
  std::set<std::string> ClaimedTables(const std::string& dir, const std::string& schema);
  // The name the table of the new file `base` in `canonical` gets: `base`,
  // or "base~N" past the names that placeholders claim or that other
  // directories' files hold. A table of that name left by a deleted file
  // of this same directory is dropped (`drop`) and its name taken again.
  // kIoError with the server's message.
  Status ChooseTableName(const std::string& base, const std::string& canonical, const std::string& catalog,
                         const std::set<std::string>& claimed, const std::function<Status(const std::string&)>& drop,
                         std::string& table);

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

}  // namespace pg
}  // namespace recmgr
}  // namespace shiptab

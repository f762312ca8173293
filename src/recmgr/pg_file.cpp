// One keyed file of the PostgreSQL back end (pg_internal.h): the
// placeholder files that stand for the tables in the data directory, the
// name a new file's table gets (a table that a deleted file of the same
// directory left is dropped and its name taken again; another directory's
// is never touched), and PgFile's statements on its table: seeks with
// read-ahead, steps, reads, changes (in a savepoint inside a client's
// transaction), the bulk load and the counts. Touches the placeholders of
// the data directory and the file's table.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/side_files.h"
#include "recmgr/confined_files.h"
#include "recmgr/pg_internal.h"
#include "recmgr/transaction_journal.h"

namespace shiptab {
namespace recmgr {
namespace pg {

// Takes the first three lines as the magic, the schema and the table, and answers true only if the
// magic matches and both names are non-empty. The names may be partly filled when it answers
// false, so callers must use them only after true. isOther tells a path with nothing at it (false)
// from one holding something that is not a readable placeholder (true).
bool ReadPlaceholder(const std::string& path, Placeholder& placeholder, bool* isOther) {
  if (isOther) *isOther = false;
  // Its head only, read beneath the served directories, never through a link.
  int fd = ConfinedOpen(path, O_RDONLY | O_NOFOLLOW);
  // ENOENT and ENOTDIR mean that nothing is at the path. Any other errno, EACCES for instance,
  // counts as something being there.
  if (fd < 0) {
    if (isOther) *isOther = errno != ENOENT && errno != ENOTDIR;
    return false;
  }
  // Room for two names of the greatest length, with 64 bytes left for the magic line and the line
  // ends. A large file that is no placeholder is thus not read in full.
  char head[2 * kMaxNameBytes + 64];
  // A failed read (-1) is treated like an empty file: the first getline fails and the path is
  // reported as something else.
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

// Writes the whole placeholder to a temporary file and renames it over the path, so that a reader
// finds either the former file or the complete placeholder. The temporary file lies in the same
// directory because a rename cannot cross file systems, and its leading dot makes ClaimedTables
// pass over it.
Status PutPlaceholder(const std::string& path, const Placeholder& names) {
  const std::string dir = DirectoryOfPath(path);
  const std::string temp = dir + "/." + BaseName(path) + ".recmgr-new";
  const std::string placeholder = std::string(kPlaceholderMagic) + "\n" + names.schema + "\n" + names.table + "\n";
  if (Status written = WriteFileDurably(temp, placeholder); !written.ok()) return Status::IoError(written.message());
  // Removed before the rename, so that the placeholder does not appear beside the side files of a
  // former file at this path. The results are not looked at, since a side file need not exist.
  for (const char* suffix : kSideFileSuffixes) ConfinedUnlink(path + suffix);
  if (ConfinedRename(temp, path) != 0) {
    // The message is built before the unlink below, which may change errno.
    Status failed = Status::IoError("cannot put the placeholder in place: " + std::string(std::strerror(errno)));
    ConfinedUnlink(temp);
    return failed;
  }
  std::string error;
  // The content was made durable above; the rename itself lasts through a crash only once the
  // directory is synced. An error here is returned although the placeholder already has its final
  // name.
  return ConfinedSyncDirectory(dir, error) ? Status::Ok() : Status::IoError(error);
}

// --- a new file's table ----------------------------------------------

std::set<std::string> PgStorage::ClaimedTables(const std::string& dir, const std::string& schema) {
  // Skipping names with a leading dot leaves out "." and ".." as well as the temporary files of
  // PutPlaceholder. Tables of another schema are left out because the same table name there is no
  // clash.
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

// Tries base, then base~2, base~3 and so on; table is both the loop's candidate and the answer.
// With base "orders", if "orders" is claimed, "orders~2" is listed for another directory and
// "orders~3" is not in the catalog, the loop passes over the first two and returns Ok with
// "orders~3".
Status PgStorage::ChooseTableName(const std::string& base, const std::string& canonical,
                                  const std::string& catalog, const std::set<std::string>& claimed,
                                  const std::function<Status(const std::string&)>& drop, std::string& table) {
  table = base;
  for (int n = 2;; table = base + "~" + std::to_string(n++)) {
    if (claimed.count(table)) continue;
    Params p;
    p.Text(table);
    std::vector<const char*> v;
    std::vector<int> l, f;
    p.Fill(v, l, f);
    // The catalog's name is joined into the text because an identifier cannot be a parameter. The
    // last argument asks for text results, so the directory can be compared as a C string below.
    Result owner(PQexecParams(main_->conn, ("SELECT directory FROM " + catalog + " WHERE name = $1").c_str(), 1,
                              nullptr, v.data(), l.data(), f.data(), 0));
    if (!owner.ok()) return Status::IoError(PQresultErrorMessage(owner.get()));
    if (owner.rows() == 0) return Status::Ok();
    // Only this directory's own deleted file is replaced; a table of
    // another directory (or of unknown origin) is never touched.
    if (!PQgetisnull(owner.get(), 0, 0) && canonical == PQgetvalue(owner.get(), 0, 0)) return drop(table);
  }
}

// --- the file's statements ---------------------------------------------

Status PgFile::Run(const std::string& name, const std::string& sql, const Params& params, Result& result,
                   bool spin) {
  // Prepared statements are remembered by name for each connection, and files share connections.
  // The prefix keeps the "read" of one file from running the SQL of another.
  return store_.Run(store_.Current(), prefix_ + name, sql, params, result, spin);
}

// Inside a transaction a change runs in a savepoint, so that a refused one
// leaves the transaction's other changes: the savepoint, the statement and
// its release go to the server together (one round trip, libpq's pipeline);
// a statement that fails is rolled back to the savepoint after.
Status PgFile::Change(const std::string& name, const std::string& sql, const Params& params, Result& result) {
  // Passing false also keeps the store from sending the change a second time after a lost
  // connection.
  if (!store_.InTransaction()) return Run(name, sql, params, result, false);  // it commits: no spin
  Connection& connection = store_.Current();
  PGconn* conn = connection.conn;
  const std::string statement = prefix_ + name;
  // Prepared before the pipeline starts, because PQprepare is a synchronous call and libpq refuses
  // it in pipeline mode.
  if (!connection.prepared.count(statement)) {
    Result prepared(PQprepare(conn, statement.c_str(), sql.c_str(), params.count(), nullptr));
    if (!prepared.ok()) return Failure(prepared, conn);
    connection.prepared.insert(statement);
  }
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  params.Fill(values, lengths, formats);
  // When the statement fails, the server skips what follows up to the sync, so RELEASE is not
  // carried out and the savepoint is still there for the rollback below.
  if (!PQenterPipelineMode(conn) ||
      !PQsendQueryParams(conn, "SAVEPOINT shiptab_change", 0, nullptr, nullptr, nullptr, nullptr, 1) ||
      !PQsendQueryPrepared(conn, statement.c_str(), params.count(), values.data(), lengths.data(), formats.data(),
                           1) ||
      !PQsendQueryParams(conn, "RELEASE SAVEPOINT shiptab_change", 0, nullptr, nullptr, nullptr, nullptr, 1) ||
      !PQpipelineSync(conn)) {
    Status failed = Status::IoError(PQerrorMessage(conn));
    PQexitPipelineMode(conn);
    return failed;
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
  // Reads on until the sync is taken, because libpq does not leave pipeline mode while results are
  // pending. A null result ends the loop too, so it does not wait for a sync that will not come.
  while (!synced) {
    Result next(PQgetResult(conn));
    if (!next.get() || PQresultStatus(next.get()) == PGRES_PIPELINE_SYNC) synced = true;
  }
  // Must come before the PQexec below, which is not allowed in pipeline mode.
  PQexitPipelineMode(conn);
  if (!savepoint.ok()) return Failure(savepoint, conn);
  if (!result.ok()) {
    Status status = Failure(result, conn);
    // ROLLBACK TO undoes the change but keeps the savepoint, so it is released as well; otherwise
    // each refused change would leave one more open in the transaction.
    Result undone(PQexec(conn, "ROLLBACK TO SAVEPOINT shiptab_change; RELEASE SAVEPOINT shiptab_change"));
    // A status such as Duplicate tells the caller that only this change was refused. If the
    // rollback fails too, that no longer holds, so the answer becomes IoError with the first
    // message.
    if (!undone.ok()) return Status::IoError(status.message());
    return status;
  }
  if (!released.ok()) return Failure(released, conn);
  return Status::Ok();
}

// Remembers the last number drawn, which is what the fallback counts from. A rollback does not
// give back a number drawn by nextval, so gaps are normal.
uint64_t PgFile::NextSequence() {
  Params params;
  params.Text(sequenceName_);
  Result result;
  if (!Run("nextval", "SELECT nextval($1::regclass)", params, result).ok() || result.rows() != 1) {
    return sequence_ + 1;  // the insert then fails on its own if the database is gone
  }
  sequence_ = static_cast<uint64_t>(result.Int(0, 0));
  return sequence_;
}

// True when the seek goes on from the row last handed out: same key, same request, and a bound
// equal to that row's column. After a row with column "B", kGreater "B" goes on, while kGreater
// "C" starts afresh.
bool PgFile::Walking(int key, Seek seek, const std::string& bound) const {
  return seek == Seek::kGreater && ahead_.key == key && ahead_.request == store_.request() && bound == ahead_.last;
}

// Fetches the next batch above bound in one query and leaves key, request and last to SeekKey.
// Columns of keys with duplicates end in a sequence number, so the strict comparison does not pass
// over further rows of the same key value.
Status PgFile::ReadAheadRows(int key, const std::string& bound) {
  const std::string name = ColumnName(static_cast<size_t>(key));
  Params params;
  params.Bytes(bound);
  Result result;
  Status status = Run("ahead_" + name,
                      "SELECT id, data, " + name + " FROM " + qualified_ + " WHERE " + name + " > $1 ORDER BY " +
                          name + " ASC LIMIT " + std::to_string(kReadAhead),
                      params, result);
  if (!status.ok()) return status;
  ahead_.rows.clear();
  for (int i = 0; i < result.rows(); ++i) ahead_.rows.push_back({result.Int(i, 0), result.Bytes(i, 1), result.Bytes(i, 2)});
  ahead_.next = 0;
  // Fewer rows than asked for means the end was reached. If the limit were 4, ten remaining rows
  // would come as 4, 4 and 2, and the last batch sets complete; eight would come as 4, 4 and an
  // empty batch.
  ahead_.complete = result.rows() < kReadAhead;
  return Status::Ok();
}

// A first seek reads a single row and notes its place; only a second seek going on from there
// fetches a batch. So kGreaterOrEqual "A" costs one small query, kGreater with the column it
// returned fills ahead_, and the following steps are served from memory until the batch is used
// up.
Status PgFile::SeekKey(int key, Seek seek, const std::string& bound, int64_t& rowid, std::string& data,
                       std::string& column) {
  if (Walking(key, seek, bound)) {
    // Also true on the first step of a walk, when rows is empty and next is 0. Since bound equals
    // ahead_.last, the new batch starts right after the row last handed out.
    if (ahead_.next == ahead_.rows.size() && !ahead_.complete) {
      if (Status status = ReadAheadRows(key, bound); !status.ok()) {
        ahead_ = ReadAhead{};
        return status;
      }
    }
    // ahead_ stays as it is, so repeating the call in the same request answers the same without a
    // query.
    if (ahead_.next == ahead_.rows.size()) return Status::NotFound("no such record");
    const AheadRow& row = ahead_.rows[ahead_.next++];
    rowid = row.id;
    data = row.data;
    column = row.column;
    // The next call must bring this value as its bound to count as a continuation.
    ahead_.last = column;
    return Status::Ok();
  }
  ahead_ = ReadAhead{};
  // Both tables are indexed by the numeric value of Seek, so their order must match the
  // enumerators. The index is also part of the statement's name, because each kind has its own
  // SQL.
  static const char* const kCompare[] = {">=", ">", "<=", "<"};
  static const char* const kOrder[] = {"ASC", "ASC", "DESC", "DESC"};
  const int kind = static_cast<int>(seek);
  const std::string name = ColumnName(static_cast<size_t>(key));
  Params params;
  params.Bytes(bound);
  Result result;
  Status status =
      Run("seek" + std::to_string(kind) + "_" + name,
          "SELECT id, data, " + name + " FROM " + qualified_ + " WHERE " + name + " " + kCompare[kind] +
              " $1 ORDER BY " + name + " " + kOrder[kind] + " LIMIT 1",
          params, result);
  if (!status.ok()) return status;
  if (result.rows() == 0) return Status::NotFound("no such record");
  rowid = result.Int(0, 0);
  data = result.Bytes(0, 1);
  column = result.Bytes(0, 2);
  // Only upward seeks can start a walk, as ReadAheadRows reads in ascending order. After a
  // downward seek ahead_ stays reset.
  if (seek == Seek::kGreater || seek == Seek::kGreaterOrEqual) {
    ahead_.key = key;
    ahead_.request = store_.request();
    ahead_.last = column;
  }
  return Status::Ok();
}

// Walks the rows by id, not by a key. With ids 3, 7 and 9 and from 7, kNext gives 9 and kPrevious
// gives 3. The row at from need not exist any more, since ids are only compared. The tables are
// indexed by the value of Step and must keep its order.
Status PgFile::StepRow(Step step, int64_t from, int64_t& rowid, std::string& data) {
  static const char* const kWhere[] = {"", "", " WHERE id > $1", " WHERE id < $1"};
  static const char* const kOrder[] = {"ASC", "DESC", "ASC", "DESC"};
  const int kind = static_cast<int>(step);
  Params params;
  // The texts for the other two steps contain no $1, so no value may be bound for them.
  if (step == Step::kNext || step == Step::kPrevious) params.Int(from);
  Result result;
  Status status = Run("step" + std::to_string(kind),
                      "SELECT id, data FROM " + qualified_ + kWhere[kind] + " ORDER BY id " + kOrder[kind] +
                          " LIMIT 1",
                      params, result);
  if (!status.ok()) return status;
  if (result.rows() == 0) return Status::NotFound("no such record");
  rowid = result.Int(0, 0);
  data = result.Bytes(0, 1);
  return Status::Ok();
}

Status PgFile::ReadRow(int64_t rowid, std::string& data, KeyColumns* columns) {
  Params params;
  params.Int(rowid);
  Result result;
  Status status = Run("read", "SELECT data" + KeyColumnsList() + " FROM " + qualified_ + " WHERE id = $1",
                      params, result);
  if (!status.ok()) return status;
  if (result.rows() == 0) return Status::NotFound("no such record");
  data = result.Bytes(0, 0);
  if (columns) {
    // Clears what the caller's vector held, so a key whose column is NULL comes back as nullopt.
    columns->assign(spec_.keys.size(), std::nullopt);
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
      // Result column 0 is the record's data, so key k stands in column k + 1.
      int column = static_cast<int>(k) + 1;
      if (!result.IsNull(0, column)) (*columns)[k] = result.Bytes(0, column);
    }
  }
  return Status::Ok();
}

// Keys with duplicates get their sequence number from the file's sequence
// in the statement itself, in place of the stand-in the engine appended.
Status PgFile::Insert(const uint8_t* record, KeyColumns& columns, uint64_t, int64_t& rowid) {
  // Rows read ahead may no longer match the table after a change, so Insert, Update, Delete and
  // InsertMany all drop them first, whether or not the change succeeds.
  ahead_ = ReadAhead{};
  Params params;
  params.Bytes(record, spec_.recordLength);
  params.Text(sequenceName_);
  std::string values;
  for (size_t k = 0; k < columns.size(); ++k) {
    params.Column(columns[k]);
    // $1 is the data and $2 the sequence's name, so key k is bound as $(k + 3).
    const std::string p = "$" + std::to_string(k + 3) + "::bytea";
    values += spec_.keys[k].duplicates ? ", CASE WHEN " + p + " IS NULL THEN NULL ELSE substring(" + p +
                                             " from 1 for length(" + p + ") - 8) || int8send(nextval($2::regclass)) END"
                                       : ", " + p;
  }
  Result result;
  // With ON CONFLICT DO NOTHING a clash of unique keys is no error but an empty result, reported
  // below as Duplicate. RETURNING brings back the columns as stored, since the numbers were made
  // in the database.
  Status status = Change("insert",
                         "INSERT INTO " + qualified_ + "(data" + KeyColumnsList() + ") VALUES ($1" + values +
                             ") ON CONFLICT DO NOTHING RETURNING id" + KeyColumnsList(),
                         params, result);
  if (!status.ok()) return status;
  if (result.rows() == 0) return Status::Duplicate("duplicate key value");
  rowid = result.Int(0, 0);
  for (size_t k = 0; k < columns.size(); ++k) {
    int column = static_cast<int>(k) + 1;
    columns[k] = result.IsNull(0, column) ? std::nullopt : std::optional<std::string>(result.Bytes(0, column));
  }
  return Status::Ok();
}

// The key columns are stored as given, with no new sequence number. The parameters are $1 for the
// data, then the keys, then the id: with two keys, $2 and $3 are the keys, $4 is the id, and $5
// and $6 are the lock's pair where it is tested.
Status PgFile::Update(int64_t rowid, const uint8_t* record, const KeyColumns& columns, uint64_t) {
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
  // A lock this record manager holds needs no test, so the plain UPDATE runs and its row count
  // tells whether the row exists.
  if (store_.HoldsLock(oid_, rowid)) {
    Status status = Change("update", update, params, result);
    if (!status.ok()) return status;
    return std::strcmp(PQcmdTuples(result.get()), "0") == 0 ? Status::NotFound("no such record") : Status::Ok();
  }
  // Unless this record manager holds its lock, the row must be free of
  // every other record manager's lock.
  params.Int(oid_);
  // The two-key advisory locks take int4 values, so only the low 32 bits of the id are used: id
  // 4294967301 becomes 5. Whoever locks rows must cut the id in the same way. Two such ids share
  // one lock, which can refuse a change but not let one past a lock.
  params.Int(static_cast<int32_t>(static_cast<uint32_t>(rowid)));
  // Tests the lock and changes the row in one statement. The shared form lets several changes pass
  // side by side and is refused only by an exclusive holder; the lock ends by itself with the
  // transaction. When it is refused, the condition on free keeps the UPDATE from touching the row.
  Status status =
      Change("update_free",
             "WITH l AS (SELECT pg_try_advisory_xact_lock_shared($" + std::to_string(n + 3) + "::int4, $" +
                 std::to_string(n + 4) + "::int4) AS free), u AS (" + update + " AND (SELECT free FROM l) RETURNING 1) "
                 "SELECT (SELECT free FROM l), (SELECT count(*) FROM u)",
             params, result);
  if (!status.ok()) return status;
  // Results come in binary, where true is a single byte 1. The lock is looked at before the count
  // because a refused lock also gives 0 rows, which would otherwise pass for a missing record.
  if (result.Bytes(0, 0) != std::string(1, '\1')) return Status::Locked("held by another record manager");
  return result.Int(0, 1) == 0 ? Status::NotFound("no such record") : Status::Ok();
}

Status PgFile::Delete(int64_t rowid) {
  ahead_ = ReadAhead{};
  Params params;
  params.Int(rowid);
  const std::string remove = "DELETE FROM " + qualified_ + " WHERE id = $1";
  Result result;
  // The same two ways as in Update, under two statement names because the SQL differs. Here the
  // numbers are fixed: $1 is the id, $2 and $3 the lock's pair.
  if (store_.HoldsLock(oid_, rowid)) {
    Status status = Change("delete", remove, params, result);
    if (!status.ok()) return status;
    return std::strcmp(PQcmdTuples(result.get()), "0") == 0 ? Status::NotFound("no such record") : Status::Ok();
  }
  params.Int(oid_);
  params.Int(static_cast<int32_t>(static_cast<uint32_t>(rowid)));
  Status status = Change("delete_free",
                         "WITH l AS (SELECT pg_try_advisory_xact_lock_shared($2::int4, $3::int4) AS free), "
                         "u AS (" + remove + " AND (SELECT free FROM l) RETURNING 1) "
                         "SELECT (SELECT free FROM l), (SELECT count(*) FROM u)",
                         params, result);
  if (!status.ok()) return status;
  if (result.Bytes(0, 0) != std::string(1, '\1')) return Status::Locked("held by another record manager");
  return result.Int(0, 1) == 0 ? Status::NotFound("no such record") : Status::Ok();
}

// One COPY in one transaction on the main connection.
Status PgFile::InsertMany(const std::vector<std::string>& records) {
  ahead_ = ReadAhead{};
  // The load issues its own BEGIN and COMMIT, and its ROLLBACK on failure would also undo what a
  // client had changed before.
  if (store_.InTransaction()) {
    return Status::IoError("a bulk load cannot join a transaction");
  }
  PGconn* conn = store_.Current().conn;
  // The reason arrives as a finished string, so it survives the ROLLBACK, which replaces the
  // connection's error message.
  auto fail = [&](const std::string& why) {
    Result r(PQexec(conn, "ROLLBACK"));
    return Status::IoError(why);
  };
  Result begun(PQexec(conn, "BEGIN"));
  if (!begun.ok()) return fail(PQerrorMessage(conn));
  // A block of sequence numbers for the duplicate keys.
  uint64_t first = 0;
  // Moves the sequence past the whole batch in one call. If the last number was 40 and there are 5
  // records, nextval gives 41, setval stores 45 and the query returns 41; record i then gets 41 +
  // i, and the next nextval gives 46. An empty load draws nothing.
  if (spec_.hasDuplicateKeys && !records.empty()) {
    Params params;
    params.Text(sequenceName_);
    params.Int(static_cast<int64_t>(records.size()));
    Result r;
    if (Status reserved = store_.Run(store_.Current(), prefix_ + "reserve",
                                     "SELECT setval($1::regclass, nextval($1::regclass) + $2 - 1) - $2 + 1",
                                     params, r);
        !reserved.ok()) {
      return fail(reserved.message());
    }
    first = static_cast<uint64_t>(r.Int(0, 0));
  }
  Result copy(PQexec(conn, ("COPY " + qualified_ + "(data" + KeyColumnsList() + ") FROM STDIN").c_str()));
  if (PQresultStatus(copy.get()) != PGRES_COPY_IN) return fail(PQerrorMessage(conn));
  static const char kHex[] = "0123456789abcdef";
  auto hex = [&](std::string& line, const std::string& bytes) {
    // This literal is two backslashes and an x. COPY's text format turns the pair into one, and
    // bytea then reads hex, so the bytes 41 09 travel as \\x4109. Hex also keeps tabs, line ends
    // and backslashes in the data from being taken as COPY's own marks.
    line += "\\\\x";
    for (unsigned char ch : bytes) {
      line.push_back(kHex[ch >> 4]);
      line.push_back(kHex[ch & 15]);
    }
  };
  std::string line;
  for (size_t i = 0; i < records.size(); ++i) {
    // ColumnsFor gets only a pointer, without a length, so the size must be checked before it
    // reads the record. Ending the COPY with a message makes the server fail it, and its result is
    // taken before the ROLLBACK.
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
        // COPY's mark for NULL, written without hex so that it differs from an empty value, which
        // is sent as a bare \\x.
        line += "\\N";
      }
    }
    line.push_back('\n');
    if (PQputCopyData(conn, line.data(), static_cast<int>(line.size())) != 1) return fail(PQerrorMessage(conn));
  }
  if (PQputCopyEnd(conn, nullptr) != 1) return fail(PQerrorMessage(conn));
  // PQputCopyEnd only hands over the end of the data; whether the rows were accepted, duplicates
  // included, shows in this result. The remaining results are read up to the null one before
  // another command is sent.
  Result copied(PQgetResult(conn));
  while (PGresult* more = PQgetResult(conn)) PQclear(more);
  if (!copied.ok()) {
    // Read before the rollback. A duplicate keeps its own status so the caller can tell it apart;
    // other failures become IoError with the same message. Either way none of the batch's rows
    // stay.
    Status kind = Failure(copied, conn);
    Status failed = fail(kind.message());
    return kind.Is(Status::Code::kDuplicate) ? kind : failed;
  }
  Result committed(PQexec(conn, "COMMIT"));
  if (!committed.ok()) return fail(PQerrorMessage(conn));
  return Status::Ok();
}

Status PgFile::CountRecords(uint32_t& count) {
  Result result;
  Status status = Run("count", "SELECT count(*) FROM " + qualified_, Params(), result);
  // count is written only on success; after a failure it keeps the caller's value.
  if (status.ok()) count = static_cast<uint32_t>(result.Int(0, 0));
  return status;
}

Status PgFile::CountDistinctKeys(int key, uint32_t& count) {
  const KeyDefinition& definition = spec_.keys[static_cast<size_t>(key)];
  const std::string name = ColumnName(static_cast<size_t>(key));
  // A column with duplicates holds the key followed by its sequence number, so only the first
  // definition.length bytes are compared: "AB" with number 1 and "AB" with number 2 count once.
  // Without duplicates each stored value is already distinct and a plain count does. Neither form
  // counts NULL keys.
  const std::string sql = definition.duplicates ? "SELECT count(DISTINCT substring(" + name + " from 1 for " +
                                                      std::to_string(definition.length) + ")) FROM " + qualified_
                                                : "SELECT count(" + name + ") FROM " + qualified_;
  Result result;
  Status status = Run("distinct" + std::to_string(key), sql, Params(), result);
  if (status.ok()) count = static_cast<uint32_t>(result.Int(0, 0));
  return status;
}

}  // namespace pg
}  // namespace recmgr
}  // namespace shiptab

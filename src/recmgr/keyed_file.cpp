// The SQLite side of a keyed file: creation, opening, locking and checking,
// recovery of an interrupted transaction over several files, the prepared
// statements (made on first use, kept while the file is open), the
// one-transaction-per-change writes and a client's transaction.
#include "recmgr/keyed_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/side_files.h"
#include "recmgr/confined_files.h"

namespace shiptab {
namespace recmgr {
namespace {

constexpr uint32_t kMaxPosition = 0xFFFFFFFFu;

// Resets a statement when the scope ends, so no read snapshot outlives a call.
class ResetGuard {
 public:
  explicit ResetGuard(sqlite3_stmt* statement) : statement_(statement) {}
  ~ResetGuard() {
    if (statement_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  ResetGuard(const ResetGuard&) = delete;
  ResetGuard& operator=(const ResetGuard&) = delete;

 private:
  sqlite3_stmt* statement_;
};

std::string ColumnName(size_t key) { return "k" + std::to_string(key); }

void RemoveSideFiles(const std::string& path) {
  for (const char* suffix : kSideFileSuffixes) ConfinedUnlink(path + suffix);
}

bool IsBusy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

bool Exec(sqlite3* db, const std::string& sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
  }
  return true;
}

// A one-value query (a pragma) read as an integer; false when it fails.
bool QueryInt(sqlite3* db, const char* sql, int64_t& value, int& code) {
  sqlite3_stmt* statement = nullptr;
  code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (code != SQLITE_OK) return false;
  code = sqlite3_step(statement);
  bool ok = code == SQLITE_ROW;
  if (ok) value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return ok;
}

// Puts the database in WAL mode; false when it stays in another mode.
bool SetWalMode(sqlite3* db, std::string& error) {
  sqlite3_stmt* statement = nullptr;
  bool ok = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) &&
            sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal") == 0;
  if (!ok) error = "cannot switch to WAL mode: " + std::string(sqlite3_errmsg(db));
  sqlite3_finalize(statement);
  return ok;
}

std::string ColumnBlob(sqlite3_stmt* statement, int column) {
  const void* bytes = sqlite3_column_blob(statement, column);
  int size = sqlite3_column_bytes(statement, column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

}  // namespace

void KeepPageCachesSmall() {
  static const bool configured = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;
  (void)configured;
}

StoreResult KeyedFile::CreateFile(const std::string& path, const FileSpec& spec, std::string& error) {
  std::string dir = DirectoryOfPath(path);
  std::string base = path.substr(path.find_last_of('/') + 1);
  std::string temp = dir + "/." + base + ".recmgr-new";
  ConfinedUnlink(temp);
  RemoveSideFiles(temp);

  KeepPageCachesSmall();
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
  bool ok = code == SQLITE_OK;
  if (!ok) error = db ? sqlite3_errmsg(db) : "cannot create the file";
  if (ok) {
    std::string sql = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                      "; PRAGMA user_version = 1; PRAGMA synchronous = FULL; BEGIN;"
                      " CREATE TABLE shiptab_file(spec BLOB NOT NULL, seq INTEGER NOT NULL);"
                      " CREATE TABLE shiptab_records(id INTEGER PRIMARY KEY, data BLOB NOT NULL";
    for (size_t k = 0; k < spec.keys.size(); ++k) sql += ", " + ColumnName(k) + " BLOB";
    sql += ");";
    for (size_t k = 0; k < spec.keys.size(); ++k) {
      sql += " CREATE UNIQUE INDEX shiptab_key" + std::to_string(k) + " ON shiptab_records(" +
             ColumnName(k) + ");";
    }
    sql += " CREATE TABLE shiptab_txn(uid BLOB NOT NULL, txn INTEGER NOT NULL);"
           " INSERT INTO shiptab_txn(uid, txn) VALUES(randomblob(16), 0);";
    ok = Exec(db, sql, error);
  }
  if (ok) {
    sqlite3_stmt* insert = nullptr;
    ok = sqlite3_prepare_v2(db, "INSERT INTO shiptab_file(spec, seq) VALUES(?1, 0)", -1, &insert,
                            nullptr) == SQLITE_OK &&
         sqlite3_bind_blob(insert, 1, spec.bytes.data(), static_cast<int>(spec.bytes.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(insert) == SQLITE_DONE;
    if (!ok) error = sqlite3_errmsg(db);
    sqlite3_finalize(insert);
  }
  if (ok) ok = Exec(db, "COMMIT", error);
  if (db && sqlite3_close(db) != SQLITE_OK && ok) {
    ok = false;
    error = "cannot close the new file";
  }
  if (ok) {
    RemoveSideFiles(path);
    if (ConfinedRename(temp, path) != 0) {
      ok = false;
      error = "cannot put the new file in place: " + std::string(std::strerror(errno));
    }
  }
  if (!ok) {
    ConfinedUnlink(temp);
    RemoveSideFiles(temp);
    return StoreResult::kError;
  }
  if (!ConfinedSyncDirectory(dir, error)) return StoreResult::kError;
  return StoreResult::kOk;
}

OpenResult KeyedFile::Open(const std::string& path, std::unique_ptr<KeyedFile>& file,
                           std::string& error) {
  struct stat st{};
  if (ConfinedStat(path, st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return OpenResult::kMissing;
    error = std::strerror(errno);
    return OpenResult::kError;
  }
  if (!S_ISREG(st.st_mode)) return OpenResult::kNotKeyed;

  KeepPageCachesSmall();
  std::unique_ptr<KeyedFile> opened(new KeyedFile());
  opened->path_ = path;
  opened->device_ = st.st_dev;
  opened->inode_ = st.st_ino;
  opened->identity_ = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  int code = sqlite3_open_v2(path.c_str(), &opened->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
  if (code != SQLITE_OK) {
    error = opened->db_ ? sqlite3_errmsg(opened->db_) : "cannot open";
    return OpenResult::kError;
  }
  sqlite3_extended_result_codes(opened->db_, 1);
  // Exclusive locking before the first read: the lock, once taken, is held
  // until the file is closed, and WAL mode keeps its index in memory.
  if (!Exec(opened->db_, "PRAGMA locking_mode = EXCLUSIVE", error)) return OpenResult::kError;

  // Recognise the file before changing anything in it.
  int64_t applicationId = 0;
  if (!QueryInt(opened->db_, "PRAGMA application_id", applicationId, code)) {
    if (IsBusy(code)) return OpenResult::kLocked;
    if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT) return OpenResult::kNotKeyed;
    error = sqlite3_errmsg(opened->db_);
    return OpenResult::kError;
  }
  if (applicationId != kApplicationId) return OpenResult::kNotKeyed;

  sqlite3_stmt* statement = nullptr;
  code = sqlite3_prepare_v2(opened->db_, "SELECT spec, seq FROM shiptab_file", -1, &statement, nullptr);
  if (code != SQLITE_OK) return IsBusy(code) ? OpenResult::kLocked : OpenResult::kNotKeyed;
  bool parsed = false;
  code = sqlite3_step(statement);
  if (code == SQLITE_ROW) {
    std::string spec = ColumnBlob(statement, 0);
    opened->sequence_ = static_cast<uint64_t>(sqlite3_column_int64(statement, 1));
    std::string reason;
    parsed = ParseFileSpec(reinterpret_cast<const uint8_t*>(spec.data()), spec.size(), opened->spec_,
                           reason);
  }
  sqlite3_finalize(statement);
  if (IsBusy(code)) return OpenResult::kLocked;
  if (!parsed) return OpenResult::kNotKeyed;

  // The statements every file needs; a schema that does not fit is no keyed file.
  const size_t keys = opened->spec_.keys.size();
  std::string columns, placeholders, assignments;
  for (size_t k = 0; k < keys; ++k) {
    columns += ", " + ColumnName(k);
    placeholders += ", ?" + std::to_string(k + 2);
    assignments += ", " + ColumnName(k) + " = ?" + std::to_string(k + 2);
  }
  KeyedFile& f = *opened;
  if (!f.Prepare(f.readRow_, "SELECT data" + columns + " FROM shiptab_records WHERE id = ?1") ||
      !f.Prepare(f.insert_, "INSERT INTO shiptab_records(data" + columns + ") VALUES(?1" + placeholders + ")") ||
      !f.Prepare(f.update_, "UPDATE shiptab_records SET data = ?1" + assignments + " WHERE id = ?" +
                                std::to_string(keys + 2)) ||
      !f.Prepare(f.delete_, "DELETE FROM shiptab_records WHERE id = ?1") ||
      !f.Prepare(f.setSequence_, "UPDATE shiptab_file SET seq = ?1")) {
    return OpenResult::kNotKeyed;
  }

  // The write lock now, so that a second record manager is refused at its
  // open and not at its first change.
  std::string pragmaError;
  if (!SetWalMode(f.db_, pragmaError) ||
      // The savepoint around each change inside a client's transaction keeps
      // its statement journal in memory: in a temporary file it cost a
      // write per page touched by every change.
      !Exec(f.db_, "PRAGMA synchronous = FULL; PRAGMA cache_size = -8192; PRAGMA temp_store = MEMORY",
            pragmaError)) {
    if (IsBusy(sqlite3_extended_errcode(f.db_))) return OpenResult::kLocked;
    error = pragmaError;
    return OpenResult::kError;
  }
  if (!Exec(f.db_,
            "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS shiptab_txn(uid BLOB NOT NULL, txn INTEGER NOT NULL);"
            " INSERT INTO shiptab_txn(uid, txn) SELECT randomblob(16), 0 WHERE NOT EXISTS (SELECT 1 FROM shiptab_txn);"
            " COMMIT",
            pragmaError)) {
    if (IsBusy(sqlite3_extended_errcode(f.db_))) return OpenResult::kLocked;
    error = pragmaError;
    return OpenResult::kError;
  }
  statement = nullptr;
  if (sqlite3_prepare_v2(f.db_, "SELECT uid, txn FROM shiptab_txn", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    f.uid_ = ColumnBlob(statement, 0);
    f.committedTransaction_ = static_cast<uint64_t>(sqlite3_column_int64(statement, 1));
  }
  sqlite3_finalize(statement);
  if (f.uid_.empty()) {
    error = "the file has no identity";
    return OpenResult::kError;
  }
  if (!f.Prepare(f.begin_, "BEGIN IMMEDIATE") || !f.Prepare(f.commit_, "COMMIT") ||
      !f.Prepare(f.rollback_, "ROLLBACK") || !f.Prepare(f.beginRead_, "BEGIN") ||
      !f.Prepare(f.savepoint_, "SAVEPOINT shiptab_change") ||
      !f.Prepare(f.release_, "RELEASE shiptab_change") ||
      !f.Prepare(f.rollbackTo_, "ROLLBACK TO shiptab_change") ||
      !f.Prepare(f.setTransaction_, "UPDATE shiptab_txn SET txn = ?1")) {
    error = sqlite3_errmsg(f.db_);
    return OpenResult::kError;
  }
  for (auto& perKey : f.seek_) perKey.assign(keys, nullptr);
  if (!f.Recover(error)) return OpenResult::kError;
  file = std::move(opened);
  return OpenResult::kOk;
}

// A journal beside this file: a stub (this file took part in a transaction
// whose coordinator journal lies elsewhere) or a coordinator journal.
bool KeyedFile::Recover(std::string& error) {
  const std::string journalPath = path_ + kTransactionJournalSuffix;
  Result<std::optional<std::string>> bytes = ReadWholeFile(journalPath);
  if (!bytes.ok()) {
    error = bytes.status().message();
    return false;
  }
  if (!*bytes) return true;
  Result<Journal> decoded = DecodeJournal(**bytes);
  if (!decoded.ok()) {
    // Never completed: the transaction did not commit.
    ConfinedUnlink(journalPath);
    return true;
  }
  const Journal& journal = *decoded;
  auto partOf = [this](const Journal& j) -> const JournalPart* {
    for (const JournalPart& part : j.parts) {
      if (part.uid == uid_) return &part;
    }
    return nullptr;
  };
  if (!journal.coordinator) {
    Result<std::optional<std::string>> coordinatorBytes = ReadWholeFile(journal.coordinatorPath);
    if (!coordinatorBytes.ok()) {
      error = coordinatorBytes.status().message();
      return false;
    }
    Result<Journal> coordinator = *coordinatorBytes ? DecodeJournal(**coordinatorBytes)
                                                    : Result<Journal>(Status::NotFound(journal.coordinatorPath));
    if (coordinator.ok() && coordinator->coordinator && coordinator->transaction == journal.transaction) {
      const JournalPart* part = partOf(*coordinator);
      if (part && committedTransaction_ < journal.transaction && !Replay(*part, journal.transaction, error)) {
        return false;
      }
    }
    ConfinedUnlink(journalPath);
    return true;
  }
  const JournalPart* own = partOf(journal);
  if (own && committedTransaction_ < journal.transaction && !Replay(*own, journal.transaction, error)) {
    return false;
  }
  // The other files: each one still holding its stub is opened once, which
  // finishes it from this journal.
  for (const JournalPart& part : journal.parts) {
    if (part.uid == uid_ || ConfinedAccess(part.path + kTransactionJournalSuffix, F_OK) != 0) continue;
    std::unique_ptr<KeyedFile> other;
    std::string otherError;
    OpenResult result = Open(part.path, other, otherError);
    if (result == OpenResult::kLocked || result == OpenResult::kError) {
      error = "cannot finish the transaction in " + part.path + ": " +
              (result == OpenResult::kLocked ? std::string("another record manager holds it") : otherError);
      return false;
    }
  }
  ConfinedUnlink(journalPath);
  return true;
}

bool KeyedFile::Replay(const JournalPart& part, uint64_t transaction, std::string& error) {
  const size_t keys = spec_.keys.size();
  std::string columns, placeholders;
  for (size_t k = 0; k < keys; ++k) {
    columns += ", " + ColumnName(k);
    placeholders += ", ?" + std::to_string(k + 3);
  }
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* remove = nullptr;
  bool ok = sqlite3_prepare_v2(db_, ("INSERT OR REPLACE INTO shiptab_records(id, data" + columns +
                                     ") VALUES(?1, ?2" + placeholders + ")").c_str(),
                               -1, &put, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db_, "DELETE FROM shiptab_records WHERE id = ?1", -1, &remove, nullptr) == SQLITE_OK &&
            Begin() == StoreResult::kOk;
  for (size_t i = 0; ok && i < part.changes.size(); ++i) {
    const JournalChange& change = part.changes[i];
    sqlite3_stmt* statement = change.remove ? remove : put;
    sqlite3_bind_int64(statement, 1, change.rowid);
    if (!change.remove) {
      sqlite3_bind_blob(statement, 2, change.data.data(), static_cast<int>(change.data.size()), SQLITE_STATIC);
      KeyColumns values(keys);
      for (size_t k = 0; k < keys && k < change.columns.size(); ++k) values[k] = change.columns[k];
      ok = BindColumns(statement, 3, values) && sqlite3_step(statement) == SQLITE_DONE;
    } else {
      ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  if (ok) {
    sqlite3_bind_int64(setTransaction_, 1, static_cast<int64_t>(transaction));
    ok = sqlite3_step(setTransaction_) == SQLITE_DONE;
    sqlite3_reset(setTransaction_);
  }
  if (ok) {
    sqlite3_bind_int64(setSequence_, 1, static_cast<int64_t>(part.sequence));
    ok = sqlite3_step(setSequence_) == SQLITE_DONE;
    sqlite3_reset(setSequence_);
  }
  if (ok) ok = Run(commit_) == StoreResult::kOk;
  if (!ok) {
    error = "cannot finish the interrupted transaction: " + std::string(sqlite3_errmsg(db_));
    if (!sqlite3_get_autocommit(db_)) Run(rollback_);
  } else {
    sequence_ = part.sequence;
    committedTransaction_ = transaction;
  }
  sqlite3_finalize(put);
  sqlite3_finalize(remove);
  return ok;
}

bool KeyedFile::HeldByAnother(const std::string& path) {
  sqlite3* db = nullptr;
  bool held = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    int64_t ignored = 0;
    int code = SQLITE_OK;
    held = !QueryInt(db, "PRAGMA application_id", ignored, code) && IsBusy(code);
  }
  sqlite3_close(db);
  return held;
}

KeyedFile::~KeyedFile() {
  for (auto& perKey : seek_) {
    for (sqlite3_stmt* statement : perKey) sqlite3_finalize(statement);
  }
  for (sqlite3_stmt* statement : step_) sqlite3_finalize(statement);
  StopReading();
  for (sqlite3_stmt* statement : {readRow_, insert_, update_, delete_, setSequence_, setTransaction_, begin_, commit_,
                                   rollback_, beginRead_, savepoint_, release_, rollbackTo_}) {
    sqlite3_finalize(statement);
  }
  if (db_) sqlite3_close(db_);
}

sqlite3_stmt* KeyedFile::Prepare(sqlite3_stmt*& slot, const std::string& sql) {
  if (!slot && sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
    lastError_ = sqlite3_errmsg(db_);
    slot = nullptr;
  }
  return slot;
}

StoreResult KeyedFile::Fail(int code) {
  lastError_ = sqlite3_errmsg(db_);
  switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
      return StoreResult::kDuplicate;
    case SQLITE_FULL:
      return StoreResult::kFull;
    default:
      return StoreResult::kError;
  }
}

StoreResult KeyedFile::SeekKey(int key, Seek seek, const std::string& bound, int64_t& rowid,
                               std::string& data, std::string& column) {
  static const char* const kCompare[] = {">=", ">", "<=", "<"};
  static const char* const kOrder[] = {"ASC", "ASC", "DESC", "DESC"};
  int kind = static_cast<int>(seek);
  std::string name = ColumnName(static_cast<size_t>(key));
  sqlite3_stmt* statement =
      Prepare(seek_[kind][static_cast<size_t>(key)],
              "SELECT id, data, " + name + " FROM shiptab_records WHERE " + name + " " + kCompare[kind] +
                  " ?1 ORDER BY " + name + " " + kOrder[kind] + " LIMIT 1");
  if (!statement || !StartReading()) return StoreResult::kError;
  ResetGuard guard(statement);
  if (bound.empty()) {
    sqlite3_bind_zeroblob(statement, 1, 0);
  } else {
    sqlite3_bind_blob(statement, 1, bound.data(), static_cast<int>(bound.size()), SQLITE_STATIC);
  }
  int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return StoreResult::kNotFound;
  if (code != SQLITE_ROW) return Fail(code);
  rowid = sqlite3_column_int64(statement, 0);
  data = ColumnBlob(statement, 1);
  column = ColumnBlob(statement, 2);
  return StoreResult::kOk;
}

StoreResult KeyedFile::StepRow(Step step, int64_t from, int64_t& rowid, std::string& data) {
  static const char* const kSql[] = {
      "SELECT id, data FROM shiptab_records ORDER BY id ASC LIMIT 1",
      "SELECT id, data FROM shiptab_records ORDER BY id DESC LIMIT 1",
      "SELECT id, data FROM shiptab_records WHERE id > ?1 ORDER BY id ASC LIMIT 1",
      "SELECT id, data FROM shiptab_records WHERE id < ?1 ORDER BY id DESC LIMIT 1",
  };
  int kind = static_cast<int>(step);
  sqlite3_stmt* statement = Prepare(step_[kind], kSql[kind]);
  if (!statement || !StartReading()) return StoreResult::kError;
  ResetGuard guard(statement);
  if (step == Step::kNext || step == Step::kPrevious) sqlite3_bind_int64(statement, 1, from);
  int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return StoreResult::kNotFound;
  if (code != SQLITE_ROW) return Fail(code);
  rowid = sqlite3_column_int64(statement, 0);
  data = ColumnBlob(statement, 1);
  return StoreResult::kOk;
}

StoreResult KeyedFile::ReadRow(int64_t rowid, std::string& data, KeyColumns* columns) {
  if (!StartReading()) return StoreResult::kError;
  ResetGuard guard(readRow_);
  sqlite3_bind_int64(readRow_, 1, rowid);
  int code = sqlite3_step(readRow_);
  if (code == SQLITE_DONE) return StoreResult::kNotFound;
  if (code != SQLITE_ROW) return Fail(code);
  data = ColumnBlob(readRow_, 0);
  if (columns) {
    columns->assign(spec_.keys.size(), std::nullopt);
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
      int column = static_cast<int>(k) + 1;
      if (sqlite3_column_type(readRow_, column) != SQLITE_NULL) (*columns)[k] = ColumnBlob(readRow_, column);
    }
  }
  return StoreResult::kOk;
}

bool KeyedFile::BindColumns(sqlite3_stmt* statement, int first, const KeyColumns& columns) {
  for (size_t k = 0; k < columns.size(); ++k) {
    int index = first + static_cast<int>(k);
    int code = columns[k] ? sqlite3_bind_blob(statement, index, columns[k]->data(),
                                              static_cast<int>(columns[k]->size()), SQLITE_STATIC)
                          : sqlite3_bind_null(statement, index);
    if (code != SQLITE_OK) return false;
  }
  return true;
}

StoreResult KeyedFile::Run(sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  sqlite3_reset(statement);
  return code == SQLITE_DONE || code == SQLITE_ROW ? StoreResult::kOk : Fail(code);
}

// Reads between changes share one read transaction, begun by the first of
// them and ended by the next change: nobody else writes the file (its lock
// is ours), so it never goes stale, and a read costs no transaction of its
// own.
bool KeyedFile::StartReading() {
  if (inTransaction_ || (reading_ && !sqlite3_get_autocommit(db_))) return true;
  if (Run(beginRead_) != StoreResult::kOk) return false;
  reading_ = true;
  return true;
}

StoreResult KeyedFile::StopReading() {
  if (!reading_) return StoreResult::kOk;
  reading_ = false;
  if (sqlite3_get_autocommit(db_)) return StoreResult::kOk;  // a failed read ended it already
  return Run(commit_);
}

StoreResult KeyedFile::Begin() {
  if (inTransaction_) return Run(savepoint_);
  if (StoreResult stopped = StopReading(); stopped != StoreResult::kOk) return stopped;
  return Run(begin_);
}

StoreResult KeyedFile::Finish(StoreResult result, bool storeSequence, uint64_t sequence) {
  if (result == StoreResult::kOk && sqlite3_last_insert_rowid(db_) > kMaxPosition) result = StoreResult::kFull;
  if (result == StoreResult::kOk && storeSequence) {
    ResetGuard guard(setSequence_);
    sqlite3_bind_int64(setSequence_, 1, static_cast<int64_t>(sequence));
    const int code = sqlite3_step(setSequence_);
    if (code != SQLITE_DONE) result = Fail(code);
  }
  if (result == StoreResult::kOk) result = Run(inTransaction_ ? release_ : commit_);
  if (result != StoreResult::kOk) {
    std::string reason = lastError_;
    if (inTransaction_) {
      Run(rollbackTo_);
      Run(release_);
    } else if (!sqlite3_get_autocommit(db_)) {
      Run(rollback_);
    }
    lastError_ = reason;
    return result;
  }
  if (storeSequence) sequence_ = sequence;
  return StoreResult::kOk;
}

// Runs one prepared change in its own transaction (a savepoint inside a
// client's transaction), with the new sequence number when duplicate keys
// took one. Rolls back on any failure.
StoreResult KeyedFile::Write(sqlite3_stmt* statement, uint64_t sequenceUsed) {
  if (const StoreResult begun = Begin(); begun != StoreResult::kOk) return begun;
  const int code = sqlite3_step(statement);
  StoreResult result = code == SQLITE_DONE ? StoreResult::kOk : Fail(code);
  sqlite3_reset(statement);
  if (result == StoreResult::kOk && sqlite3_changes(db_) == 0) result = StoreResult::kNotFound;
  return Finish(result, sequenceUsed != 0, sequenceUsed);
}

void KeyedFile::Remember(int64_t rowid) {
  if (inTransaction_) touched_.push_back(rowid);
}

StoreResult KeyedFile::BeginTransaction() {
  if (inTransaction_) return StoreResult::kOk;
  if (StoreResult stopped = StopReading(); stopped != StoreResult::kOk) return stopped;
  if (StoreResult begun = Run(begin_); begun != StoreResult::kOk) return begun;
  inTransaction_ = true;
  sequenceBeforeTransaction_ = sequence_;
  touched_.clear();
  return StoreResult::kOk;
}

StoreResult KeyedFile::CommitTransaction(uint64_t transaction) {
  if (!inTransaction_) return StoreResult::kOk;
  if (transaction) {
    ResetGuard guard(setTransaction_);
    sqlite3_bind_int64(setTransaction_, 1, static_cast<int64_t>(transaction));
    const int code = sqlite3_step(setTransaction_);
    if (code != SQLITE_DONE) return Fail(code);
  }
  if (StoreResult committed = Run(commit_); committed != StoreResult::kOk) return committed;
  inTransaction_ = false;
  std::vector<int64_t>().swap(touched_);
  if (transaction) committedTransaction_ = transaction;
  return StoreResult::kOk;
}

void KeyedFile::RollbackTransaction() {
  if (!inTransaction_) return;
  if (!sqlite3_get_autocommit(db_)) Run(rollback_);
  inTransaction_ = false;
  sequence_ = sequenceBeforeTransaction_;
  std::vector<int64_t>().swap(touched_);
}

bool KeyedFile::JournalPartOfTransaction(JournalPart& part, std::string& error) {
  part = JournalPart{};
  part.path = path_;
  part.uid = uid_;
  part.sequence = sequence_;
  std::vector<int64_t> rows = touched_;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (const int64_t rowid : rows) part.changes.push_back({true, rowid, {}, {}});
  const size_t keys = spec_.keys.size();
  std::string columns;
  for (size_t k = 0; k < keys; ++k) columns += ", " + ColumnName(k);
  sqlite3_stmt* read = nullptr;
  bool ok = sqlite3_prepare_v2(db_, ("SELECT data" + columns + " FROM shiptab_records WHERE id = ?1").c_str(), -1,
                               &read, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    sqlite3_bind_int64(read, 1, rows[i]);
    const int code = sqlite3_step(read);
    if (code == SQLITE_ROW) {
      JournalChange change;
      change.rowid = rows[i];
      const auto* data = static_cast<const char*>(sqlite3_column_blob(read, 0));
      change.data.assign(data != nullptr ? data : "", static_cast<size_t>(sqlite3_column_bytes(read, 0)));
      for (size_t k = 0; k < keys; ++k) {
        const int column = static_cast<int>(k) + 1;
        if (sqlite3_column_type(read, column) == SQLITE_NULL) {
          change.columns.emplace_back(std::nullopt);
        } else {
          const auto* bytes = static_cast<const char*>(sqlite3_column_blob(read, column));
          change.columns.emplace_back(std::string(bytes != nullptr ? bytes : "",
                                                  static_cast<size_t>(sqlite3_column_bytes(read, column))));
        }
      }
      part.changes.push_back(std::move(change));
    } else if (code != SQLITE_DONE) {
      ok = false;
    }
    sqlite3_reset(read);
  }
  if (!ok) error = path_ + ": cannot read the transaction's rows back: " + sqlite3_errmsg(db_);
  sqlite3_finalize(read);
  return ok;
}

StoreResult KeyedFile::InsertMany(const std::vector<std::string>& records) {
  if (inTransaction_) {
    lastError_ = "a bulk load cannot join a transaction";
    return StoreResult::kError;
  }
  if (const StoreResult begun = Begin(); begun != StoreResult::kOk) return begun;
  StoreResult result = StoreResult::kOk;
  uint64_t sequence = sequence_;
  for (const std::string& record : records) {
    if (record.size() != spec_.recordLength) {
      lastError_ = "record of another length";
      result = StoreResult::kError;
      break;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.data());
    KeyColumns columns = ColumnsFor(bytes, spec_.hasDuplicateKeys ? ++sequence : 0);
    ResetGuard guard(insert_);
    sqlite3_bind_blob(insert_, 1, bytes, spec_.recordLength, SQLITE_STATIC);
    BindColumns(insert_, 2, columns);
    const int code = sqlite3_step(insert_);
    if (code != SQLITE_DONE) {
      result = Fail(code);
      break;
    }
  }
  return Finish(result, sequence != sequence_, sequence);
}

StoreResult KeyedFile::Insert(const uint8_t* record, KeyColumns& columns, uint64_t sequenceUsed,
                              int64_t& rowid) {
  ResetGuard guard(insert_);
  if (sqlite3_bind_blob(insert_, 1, record, spec_.recordLength, SQLITE_STATIC) != SQLITE_OK ||
      !BindColumns(insert_, 2, columns)) {
    return Fail(sqlite3_errcode(db_));
  }
  StoreResult result = Write(insert_, sequenceUsed);
  if (result == StoreResult::kOk) {
    rowid = sqlite3_last_insert_rowid(db_);
    Remember(rowid);
  }
  return result;
}

StoreResult KeyedFile::Update(int64_t rowid, const uint8_t* record, const KeyColumns& columns,
                              uint64_t sequenceUsed) {
  ResetGuard guard(update_);
  if (sqlite3_bind_blob(update_, 1, record, spec_.recordLength, SQLITE_STATIC) != SQLITE_OK ||
      !BindColumns(update_, 2, columns) ||
      sqlite3_bind_int64(update_, static_cast<int>(columns.size()) + 2, rowid) != SQLITE_OK) {
    return Fail(sqlite3_errcode(db_));
  }
  StoreResult result = Write(update_, sequenceUsed);
  if (result == StoreResult::kOk) Remember(rowid);
  return result;
}

StoreResult KeyedFile::Delete(int64_t rowid) {
  ResetGuard guard(delete_);
  sqlite3_bind_int64(delete_, 1, rowid);
  StoreResult result = Write(delete_, 0);
  if (result == StoreResult::kOk) Remember(rowid);
  return result;
}

StoreResult KeyedFile::CountRecords(uint32_t& count) {
  if (!StartReading()) return StoreResult::kError;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM shiptab_records", -1, &statement, nullptr) != SQLITE_OK) {
    return Fail(sqlite3_errcode(db_));
  }
  int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) count = static_cast<uint32_t>(sqlite3_column_int64(statement, 0));
  sqlite3_finalize(statement);
  return code == SQLITE_ROW ? StoreResult::kOk : Fail(code);
}

StoreResult KeyedFile::CountDistinctKeys(int key, uint32_t& count) {
  if (!StartReading()) return StoreResult::kError;
  const KeyDefinition& definition = spec_.keys[static_cast<size_t>(key)];
  std::string name = ColumnName(static_cast<size_t>(key));
  std::string sql = definition.duplicates
                        ? "SELECT count(DISTINCT substr(" + name + ", 1, " + std::to_string(definition.length) +
                              ")) FROM shiptab_records"
                        : "SELECT count(" + name + ") FROM shiptab_records";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    return Fail(sqlite3_errcode(db_));
  }
  int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) count = static_cast<uint32_t>(sqlite3_column_int64(statement, 0));
  sqlite3_finalize(statement);
  return code == SQLITE_ROW ? StoreResult::kOk : Fail(code);
}

}  // namespace recmgr
}  // namespace shiptab

// The SQLite side of a keyed file: creation, opening (recognising the file,
// taking its lock, preparing the statements every file needs, finishing an
// interrupted transaction over several files), the prepared statements
// (made on first use, kept while the file is open) and closing. The reads
// are in keyed_file_reads.cpp, the changes and a client's transaction in
// keyed_file_writes.cpp, crash recovery and journal parts in
// keyed_file_recovery.cpp. Touches only the file it names, its side files
// and (through recovery) the files of its journal.
#include "recmgr/keyed_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/side_files.h"
#include "recmgr/confined_files.h"
#include "recmgr/keyed_file_sqlite.h"

namespace shiptab {
namespace recmgr {
namespace {

using keyed_file_sqlite::ColumnBlob;
using keyed_file_sqlite::ColumnName;

void RemoveSideFiles(const std::string& path) {
  for (const char* suffix : kSideFileSuffixes) ConfinedUnlink(path + suffix);
}

// The low byte is the primary result code. Masking lets the test work on extended codes too, such
// as 517 (busy snapshot), whose low byte is 5 (busy).
bool IsBusy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

// Runs `sql`; kIoError with SQLite's message.
Status Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    Status failed = Status::IoError(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return failed;
  }
  return Status::Ok();
}

// A one-value query (a pragma) read as an integer; false when it fails.
bool QueryInt(sqlite3* db, const char* sql, int64_t& value, int& code) {
  sqlite3_stmt* statement = nullptr;
  // `code` goes back to the caller so that it can tell a locked file from one that is no database.
  // `value` is left alone on failure.
  code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (code != SQLITE_OK) return false;
  code = sqlite3_step(statement);
  bool ok = code == SQLITE_ROW;
  if (ok) value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return ok;
}

// Puts the database in WAL mode; kIoError when it stays in another mode.
Status SetWalMode(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  bool ok = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) &&
            sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal") == 0;
  Status set = ok ? Status::Ok() : Status::IoError("cannot switch to WAL mode: " + std::string(sqlite3_errmsg(db)));
  sqlite3_finalize(statement);
  return set;
}

// The pragmas, tables and indexes of a new file of `spec`, ending inside
// the transaction that the file's specification row joins.
std::string SchemaSql(const FileSpec& spec) {
  std::string sql = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                    "; PRAGMA user_version = 1; PRAGMA synchronous = FULL; BEGIN;"
                    " CREATE TABLE shiptab_file(spec BLOB NOT NULL, seq INTEGER NOT NULL);"
                    " CREATE TABLE shiptab_records(id INTEGER PRIMARY KEY, data BLOB NOT NULL";
  for (size_t k = 0; k < spec.keys.size(); ++k) sql += ", " + ColumnName(k) + " BLOB";
  sql += ");";
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    sql += " CREATE UNIQUE INDEX shiptab_key" + std::to_string(k) + " ON shiptab_records(" + ColumnName(k) +
           ");";
  }
  sql += " CREATE TABLE shiptab_txn(uid BLOB NOT NULL, txn INTEGER NOT NULL);"
         " INSERT INTO shiptab_txn(uid, txn) VALUES(randomblob(16), 0);";
  return sql;
}

// Writes a new, empty keyed file of `spec` at `temp` and closes it;
// kIoError when any step fails (the caller removes what is left).
Status WriteEmptyFile(const std::string& temp, const FileSpec& spec) {
  KeepPageCachesSmall();
  std::string error;
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
  bool ok = code == SQLITE_OK;
  if (!ok) error = db ? sqlite3_errmsg(db) : "cannot create the file";
  if (ok) {
    Status made = Exec(db, SchemaSql(spec));
    ok = made.ok();
    if (!ok) error = made.message();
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
  if (ok) {
    Status committed = Exec(db, "COMMIT");
    ok = committed.ok();
    if (!ok) error = committed.message();
  }
  if (db && sqlite3_close(db) != SQLITE_OK && ok) {
    ok = false;
    error = "cannot close the new file";
  }
  return ok ? Status::Ok() : Status::IoError(error);
}

}  // namespace

void KeepPageCachesSmall() {
  static const bool configured = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;
  (void)configured;
}

Status KeyedFile::CreateFile(const std::string& path, const FileSpec& spec) {
  std::string error;
  std::string dir = DirectoryOfPath(path);
  std::string base = path.substr(path.find_last_of('/') + 1);
  std::string temp = dir + "/." + base + ".recmgr-new";
  ConfinedUnlink(temp);
  RemoveSideFiles(temp);

  Status written = WriteEmptyFile(temp, spec);
  bool ok = written.ok();
  if (!ok) error = written.message();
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
    return Status::IoError(error);
  }
  if (!ConfinedSyncDirectory(dir, error)) return Status::IoError(error);
  return Status::Ok();
}

// Open's answers for a file another record manager holds and for one that
// is no keyed file of this record manager.
static Status HeldElsewhere() { return Status::Locked("another record manager holds the file"); }
static Status NotKeyed() { return Status::Corrupt("no keyed file of this record manager"); }

Status KeyedFile::Open(const std::string& path, std::unique_ptr<KeyedFile>& file) {
  struct stat st{};
  if (ConfinedStat(path, st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Status::NotFound("no such file");
    return Status::IoError(std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return NotKeyed();

  KeepPageCachesSmall();
  std::unique_ptr<KeyedFile> opened(new KeyedFile());
  opened->path_ = path;
  opened->device_ = st.st_dev;
  opened->inode_ = st.st_ino;
  opened->identity_ = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  KeyedFile& f = *opened;
  Status result = f.Connect();
  if (result.ok()) result = f.ReadSpecification();
  if (result.ok() && !f.PrepareRowStatements()) result = NotKeyed();
  if (result.ok()) result = f.TakeWriteLock();
  if (result.ok()) result = f.ReadIdentity();
  if (result.ok()) result = f.Recover();
  if (result.ok()) file = std::move(opened);
  return result;
}

Status KeyedFile::Connect() {
  int code = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    return Status::IoError(db_ ? sqlite3_errmsg(db_) : "cannot open");
  }
  sqlite3_extended_result_codes(db_, 1);
  // Exclusive locking before the first read: the lock, once taken, is held
  // until the file is closed, and WAL mode keeps its index in memory.
  return Exec(db_, "PRAGMA locking_mode = EXCLUSIVE");
  return Status::Ok();
}

// Recognises the file before changing anything in it.
Status KeyedFile::ReadSpecification() {
  int64_t applicationId = 0;
  int code = SQLITE_OK;
  if (!QueryInt(db_, "PRAGMA application_id", applicationId, code)) {
    if (IsBusy(code)) return HeldElsewhere();
    if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT) return NotKeyed();
    return Status::IoError(sqlite3_errmsg(db_));
  }
  if (applicationId != kApplicationId) return NotKeyed();

  sqlite3_stmt* statement = nullptr;
  code = sqlite3_prepare_v2(db_, "SELECT spec, seq FROM shiptab_file", -1, &statement, nullptr);
  if (code != SQLITE_OK) return IsBusy(code) ? HeldElsewhere() : NotKeyed();
  bool parsed = false;
  code = sqlite3_step(statement);
  if (code == SQLITE_ROW) {
    std::string spec = ColumnBlob(statement, 0);
    sequence_ = static_cast<uint64_t>(sqlite3_column_int64(statement, 1));
    std::string reason;
    parsed = ParseFileSpec(reinterpret_cast<const uint8_t*>(spec.data()), spec.size(), spec_, reason);
  }
  sqlite3_finalize(statement);
  if (IsBusy(code)) return HeldElsewhere();
  return parsed ? Status::Ok() : NotKeyed();
}

// The statements every file needs; false when the schema does not fit them
// (no keyed file).
bool KeyedFile::PrepareRowStatements() {
  const size_t keys = spec_.keys.size();
  std::string columns, placeholders, assignments;
  for (size_t k = 0; k < keys; ++k) {
    columns += ", " + ColumnName(k);
    placeholders += ", ?" + std::to_string(k + 2);
    assignments += ", " + ColumnName(k) + " = ?" + std::to_string(k + 2);
  }
  return Prepare(readRow_, "SELECT data" + columns + " FROM shiptab_records WHERE id = ?1") &&
         Prepare(insert_, "INSERT INTO shiptab_records(data" + columns + ") VALUES(?1" + placeholders + ")") &&
         Prepare(update_, "UPDATE shiptab_records SET data = ?1" + assignments + " WHERE id = ?" +
                              std::to_string(keys + 2)) &&
         Prepare(delete_, "DELETE FROM shiptab_records WHERE id = ?1") &&
         Prepare(setSequence_, "UPDATE shiptab_file SET seq = ?1");
}

// The write lock now, so that a second record manager is refused at its
// open and not at its first change; a file made before transactions over
// several files gets its identity row.
Status KeyedFile::TakeWriteLock() {
  Status set = SetWalMode(db_);
  // The savepoint around each change inside a client's transaction keeps
  // its statement journal in memory: in a temporary file it cost a write
  // per page touched by every change.
  if (set.ok()) set = Exec(db_, "PRAGMA synchronous = FULL; PRAGMA cache_size = -8192; PRAGMA temp_store = MEMORY");
  if (set.ok()) {
    set = Exec(db_,
               "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS shiptab_txn(uid BLOB NOT NULL, txn INTEGER NOT NULL);"
               " INSERT INTO shiptab_txn(uid, txn) SELECT randomblob(16), 0"
               " WHERE NOT EXISTS (SELECT 1 FROM shiptab_txn);"
               " COMMIT");
  }
  if (!set.ok() && IsBusy(sqlite3_extended_errcode(db_))) return HeldElsewhere();
  return set;
}

// The file's identity and last transaction over several files, then the
// statements of transactions and the slots of the seek statements.
Status KeyedFile::ReadIdentity() {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT uid, txn FROM shiptab_txn", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    uid_ = ColumnBlob(statement, 0);
    committedTransaction_ = static_cast<uint64_t>(sqlite3_column_int64(statement, 1));
  }
  sqlite3_finalize(statement);
  if (uid_.empty()) {
    return Status::IoError("the file has no identity");
  }
  if (!Prepare(begin_, "BEGIN IMMEDIATE") || !Prepare(commit_, "COMMIT") || !Prepare(rollback_, "ROLLBACK") ||
      !Prepare(beginRead_, "BEGIN") || !Prepare(savepoint_, "SAVEPOINT shiptab_change") ||
      !Prepare(release_, "RELEASE shiptab_change") || !Prepare(rollbackTo_, "ROLLBACK TO shiptab_change") ||
      !Prepare(setTransaction_, "UPDATE shiptab_txn SET txn = ?1")) {
    return Status::IoError(sqlite3_errmsg(db_));
  }
  for (auto& perKey : seek_) perKey.assign(spec_.keys.size(), nullptr);
  return Status::Ok();
}

bool KeyedFile::HeldByAnother(const std::string& path) {
  sqlite3* db = nullptr;
  bool held = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    int64_t ignored = 0;
    int code = SQLITE_OK;
    // Only a busy answer counts as held. A file that cannot be opened or is no database gives
    // false.
    held = !QueryInt(db, "PRAGMA application_id", ignored, code) && IsBusy(code);
  }
  // A failed open can still leave a connection to close, and closing null does nothing.
  sqlite3_close(db);
  return held;
}

KeyedFile::~KeyedFile() {
  for (auto& perKey : seek_) {
    for (sqlite3_stmt* statement : perKey) sqlite3_finalize(statement);
  }
  for (sqlite3_stmt* statement : step_) sqlite3_finalize(statement);
  (void)StopReading();
  for (sqlite3_stmt* statement : {readRow_, insert_, update_, delete_, setSequence_, setTransaction_, begin_, commit_,
                                   rollback_, beginRead_, savepoint_, release_, rollbackTo_}) {
    sqlite3_finalize(statement);
  }
  if (db_) sqlite3_close(db_);
}

sqlite3_stmt* KeyedFile::Prepare(sqlite3_stmt*& slot, const std::string& sql) {
  if (!slot && sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
    slot = nullptr;
  }
  return slot;
}

Status KeyedFile::Fail(int code) {
  std::string message = sqlite3_errmsg(db_);
  switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
      return Status::Duplicate(message);
    case SQLITE_FULL:
      return Status::Full(message);
    default:
      return Status::IoError(message);
  }
}

Status KeyedFile::Run(sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  sqlite3_reset(statement);
  return code == SQLITE_DONE || code == SQLITE_ROW ? Status::Ok() : Fail(code);
}

}  // namespace recmgr
}  // namespace shiptab

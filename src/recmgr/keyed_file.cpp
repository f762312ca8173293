// The SQLite side of a keyed file: creation, opening and checking, the
// prepared statements (made on first use, kept while the file is open) and
// the one-transaction-per-change writes.
#include "recmgr/keyed_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

void RemoveSideFiles(const std::string& path) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) unlink((path + suffix).c_str());
}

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

StoreResult KeyedFile::CreateFile(const std::string& path, const FileSpec& spec, std::string& error) {
  std::string dir = DirectoryOf(path);
  std::string base = path.substr(path.find_last_of('/') + 1);
  std::string temp = dir + "/." + base + ".recmgr-new";
  unlink(temp.c_str());
  RemoveSideFiles(temp);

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
    if (rename(temp.c_str(), path.c_str()) != 0) {
      ok = false;
      error = "cannot put the new file in place: " + std::string(std::strerror(errno));
    }
  }
  if (!ok) {
    unlink(temp.c_str());
    RemoveSideFiles(temp);
    return StoreResult::kError;
  }
  SyncDirectory(dir);
  return StoreResult::kOk;
}

OpenResult KeyedFile::Open(const std::string& path, std::unique_ptr<KeyedFile>& file,
                           std::string& error) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return OpenResult::kMissing;
    error = std::strerror(errno);
    return OpenResult::kError;
  }
  if (!S_ISREG(st.st_mode)) return OpenResult::kNotKeyed;

  std::unique_ptr<KeyedFile> opened(new KeyedFile());
  opened->path_ = path;
  opened->device_ = st.st_dev;
  opened->inode_ = st.st_ino;
  int code = sqlite3_open_v2(path.c_str(), &opened->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
  if (code != SQLITE_OK) {
    error = opened->db_ ? sqlite3_errmsg(opened->db_) : "cannot open";
    return OpenResult::kError;
  }
  sqlite3_extended_result_codes(opened->db_, 1);

  // Recognise the file before changing anything in it.
  int64_t applicationId = 0;
  if (!QueryInt(opened->db_, "PRAGMA application_id", applicationId, code)) {
    if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT) return OpenResult::kNotKeyed;
    error = sqlite3_errmsg(opened->db_);
    return OpenResult::kError;
  }
  if (applicationId != kApplicationId) return OpenResult::kNotKeyed;

  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(opened->db_, "SELECT spec, seq FROM shiptab_file", -1, &statement, nullptr) !=
      SQLITE_OK) {
    return OpenResult::kNotKeyed;
  }
  bool parsed = false;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    std::string spec = ColumnBlob(statement, 0);
    opened->sequence_ = static_cast<uint64_t>(sqlite3_column_int64(statement, 1));
    std::string reason;
    parsed = ParseFileSpec(reinterpret_cast<const uint8_t*>(spec.data()), spec.size(), opened->spec_,
                           reason);
  }
  sqlite3_finalize(statement);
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

  std::string pragmaError;
  int64_t ignored = 0;
  if (!SetWalMode(f.db_, pragmaError) ||
      !Exec(f.db_, "PRAGMA synchronous = FULL; PRAGMA cache_size = -8192", pragmaError) ||
      !QueryInt(f.db_, "PRAGMA busy_timeout = 2000", ignored, code) ||
      !f.Prepare(f.begin_, "BEGIN IMMEDIATE") || !f.Prepare(f.commit_, "COMMIT") ||
      !f.Prepare(f.rollback_, "ROLLBACK")) {
    error = pragmaError.empty() ? sqlite3_errmsg(f.db_) : pragmaError;
    return OpenResult::kError;
  }
  for (auto& perKey : f.seek_) perKey.assign(keys, nullptr);
  file = std::move(opened);
  return OpenResult::kOk;
}

KeyedFile::~KeyedFile() {
  for (auto& perKey : seek_) {
    for (sqlite3_stmt* statement : perKey) sqlite3_finalize(statement);
  }
  for (sqlite3_stmt* statement : step_) sqlite3_finalize(statement);
  for (sqlite3_stmt* statement : {readRow_, insert_, update_, delete_, setSequence_, begin_, commit_, rollback_}) {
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
  if (!statement) return StoreResult::kError;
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
  if (!statement) return StoreResult::kError;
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

StoreResult KeyedFile::Begin() {
  const int code = sqlite3_step(begin_);
  sqlite3_reset(begin_);
  return code == SQLITE_DONE ? StoreResult::kOk : Fail(code);
}

StoreResult KeyedFile::Finish(StoreResult result, bool storeSequence, uint64_t sequence) {
  if (result == StoreResult::kOk && sqlite3_last_insert_rowid(db_) > kMaxPosition) result = StoreResult::kFull;
  if (result == StoreResult::kOk && storeSequence) {
    ResetGuard guard(setSequence_);
    sqlite3_bind_int64(setSequence_, 1, static_cast<int64_t>(sequence));
    const int code = sqlite3_step(setSequence_);
    if (code != SQLITE_DONE) result = Fail(code);
  }
  if (result == StoreResult::kOk) {
    const int code = sqlite3_step(commit_);
    sqlite3_reset(commit_);
    if (code != SQLITE_DONE) result = Fail(code);
  }
  if (result != StoreResult::kOk) {
    if (!sqlite3_get_autocommit(db_)) {
      sqlite3_step(rollback_);
      sqlite3_reset(rollback_);
    }
    return result;
  }
  if (storeSequence) sequence_ = sequence;
  return StoreResult::kOk;
}

// Runs one prepared change in its own transaction, with the new sequence
// number when duplicate keys took one. Rolls back on any failure.
StoreResult KeyedFile::Write(sqlite3_stmt* statement, uint64_t sequenceUsed) {
  if (const StoreResult begun = Begin(); begun != StoreResult::kOk) return begun;
  const int code = sqlite3_step(statement);
  StoreResult result = code == SQLITE_DONE ? StoreResult::kOk : Fail(code);
  sqlite3_reset(statement);
  if (result == StoreResult::kOk && sqlite3_changes(db_) == 0) result = StoreResult::kNotFound;
  return Finish(result, sequenceUsed != 0, sequenceUsed);
}

KeyColumns KeyedFile::ColumnsFor(const uint8_t* record, uint64_t sequence) const {
  KeyColumns columns(spec_.keys.size());
  for (size_t k = 0; k < spec_.keys.size(); ++k) {
    const KeyDefinition& definition = spec_.keys[k];
    if (KeyIsNull(definition, record)) continue;
    columns[k] = SortableFromRecord(definition, record);
    if (definition.duplicates) AppendSequence(*columns[k], sequence);
  }
  return columns;
}

StoreResult KeyedFile::InsertMany(const std::vector<std::string>& records) {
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

StoreResult KeyedFile::Insert(const uint8_t* record, const KeyColumns& columns, uint64_t sequenceUsed,
                              int64_t& rowid) {
  ResetGuard guard(insert_);
  if (sqlite3_bind_blob(insert_, 1, record, spec_.recordLength, SQLITE_STATIC) != SQLITE_OK ||
      !BindColumns(insert_, 2, columns)) {
    return Fail(sqlite3_errcode(db_));
  }
  StoreResult result = Write(insert_, sequenceUsed);
  if (result == StoreResult::kOk) rowid = sqlite3_last_insert_rowid(db_);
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
  return Write(update_, sequenceUsed);
}

StoreResult KeyedFile::Delete(int64_t rowid) {
  ResetGuard guard(delete_);
  sqlite3_bind_int64(delete_, 1, rowid);
  return Write(delete_, 0);
}

StoreResult KeyedFile::CountRecords(uint32_t& count) {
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

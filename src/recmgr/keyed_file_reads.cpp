// The reads of a keyed file: a key's next index value in either direction,
// a step through the positions, one row by position, and the counts. Reads
// between two changes share one SQLite read transaction (begun here, ended
// by the next change). Touches only the file's own database; relies on the
// statements keyed_file.cpp prepares.
#include <sqlite3.h>

#include "recmgr/keyed_file.h"
#include "recmgr/keyed_file_sqlite.h"

namespace shiptab {
namespace recmgr {

using keyed_file_sqlite::ColumnBlob;
using keyed_file_sqlite::ColumnName;
using keyed_file_sqlite::ResetGuard;


Status KeyedFile::SeekKey(int key, Seek seek, const std::string& bound, int64_t& rowid,
                          std::string& data, std::string& column) {
  static const char* const kCompare[] = {">=", ">", "<=", "<"};
  static const char* const kOrder[] = {"ASC", "ASC", "DESC", "DESC"};
  int kind = static_cast<int>(seek);
  std::string name = ColumnName(static_cast<size_t>(key));
  sqlite3_stmt* statement =
      Prepare(seek_[kind][static_cast<size_t>(key)],
              "SELECT id, data, " + name + " FROM shiptab_records WHERE " + name + " " + kCompare[kind] +
                  " ?1 ORDER BY " + name + " " + kOrder[kind] + " LIMIT 1");
  if (!statement) return Status::IoError(sqlite3_errmsg(db_));
  if (Status started = StartReading(); !started.ok()) return Status::IoError(started.message());
  ResetGuard guard(statement);
  if (bound.empty()) {
    sqlite3_bind_zeroblob(statement, 1, 0);
  } else {
    sqlite3_bind_blob(statement, 1, bound.data(), static_cast<int>(bound.size()), SQLITE_STATIC);
  }
  int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return Status::NotFound("no such record");
  if (code != SQLITE_ROW) return Fail(code);
  rowid = sqlite3_column_int64(statement, 0);
  data = ColumnBlob(statement, 1);
  column = ColumnBlob(statement, 2);
  return Status::Ok();
}

Status KeyedFile::StepRow(Step step, int64_t from, int64_t& rowid, std::string& data) {
  static const char* const kSql[] = {
      "SELECT id, data FROM shiptab_records ORDER BY id ASC LIMIT 1",
      "SELECT id, data FROM shiptab_records ORDER BY id DESC LIMIT 1",
      "SELECT id, data FROM shiptab_records WHERE id > ?1 ORDER BY id ASC LIMIT 1",
      "SELECT id, data FROM shiptab_records WHERE id < ?1 ORDER BY id DESC LIMIT 1",
  };
  int kind = static_cast<int>(step);
  sqlite3_stmt* statement = Prepare(step_[kind], kSql[kind]);
  if (!statement) return Status::IoError(sqlite3_errmsg(db_));
  if (Status started = StartReading(); !started.ok()) return Status::IoError(started.message());
  ResetGuard guard(statement);
  if (step == Step::kNext || step == Step::kPrevious) sqlite3_bind_int64(statement, 1, from);
  int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return Status::NotFound("no such record");
  if (code != SQLITE_ROW) return Fail(code);
  rowid = sqlite3_column_int64(statement, 0);
  data = ColumnBlob(statement, 1);
  return Status::Ok();
}

Status KeyedFile::ReadRow(int64_t rowid, std::string& data, KeyColumns* columns) {
  if (Status started = StartReading(); !started.ok()) return Status::IoError(started.message());
  ResetGuard guard(readRow_);
  sqlite3_bind_int64(readRow_, 1, rowid);
  int code = sqlite3_step(readRow_);
  if (code == SQLITE_DONE) return Status::NotFound("no such record");
  if (code != SQLITE_ROW) return Fail(code);
  data = ColumnBlob(readRow_, 0);
  if (columns) {
    columns->assign(spec_.keys.size(), std::nullopt);
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
      int column = static_cast<int>(k) + 1;
      if (sqlite3_column_type(readRow_, column) != SQLITE_NULL) (*columns)[k] = ColumnBlob(readRow_, column);
    }
  }
  return Status::Ok();
}

// Reads between changes share one read transaction, begun by the first of
// them and ended by the next change: nobody else writes the file (its lock
// is ours), so it never goes stale, and a read costs no transaction of its
// own.
Status KeyedFile::StartReading() {
  if (inTransaction_ || (reading_ && !sqlite3_get_autocommit(db_))) return Status::Ok();
  if (Status begun = Run(beginRead_); !begun.ok()) return begun;
  reading_ = true;
  return Status::Ok();
}

Status KeyedFile::StopReading() {
  if (!reading_) return Status::Ok();
  reading_ = false;
  if (sqlite3_get_autocommit(db_)) return Status::Ok();  // a failed read ended it already
  return Run(commit_);
}

Status KeyedFile::CountRecords(uint32_t& count) {
  if (Status started = StartReading(); !started.ok()) return Status::IoError(started.message());
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM shiptab_records", -1, &statement, nullptr) != SQLITE_OK) {
    return Fail(sqlite3_errcode(db_));
  }
  int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) count = static_cast<uint32_t>(sqlite3_column_int64(statement, 0));
  sqlite3_finalize(statement);
  return code == SQLITE_ROW ? Status::Ok() : Fail(code);
}

Status KeyedFile::CountDistinctKeys(int key, uint32_t& count) {
  if (Status started = StartReading(); !started.ok()) return Status::IoError(started.message());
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
  return code == SQLITE_ROW ? Status::Ok() : Fail(code);
}

}  // namespace recmgr
}  // namespace shiptab

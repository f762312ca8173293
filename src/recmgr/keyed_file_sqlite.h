// SQLite helpers shared by the source files of the keyed file
// (keyed_file*.cpp) and by nothing else: a statement reset at scope end, the
// name of a key's column, a blob column read as bytes. Relies on SQLite
// only; touches no file.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace shiptab {
namespace recmgr {
namespace keyed_file_sqlite {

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

// The column of shiptab_records holding the index value of key `key`.
inline std::string ColumnName(size_t key) { return "k" + std::to_string(key); }

// Column `column` of the current row as bytes (empty for NULL).
inline std::string ColumnBlob(sqlite3_stmt* statement, int column) {
  const void* bytes = sqlite3_column_blob(statement, column);
  int size = sqlite3_column_bytes(statement, column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

}  // namespace keyed_file_sqlite
}  // namespace recmgr
}  // namespace shiptab

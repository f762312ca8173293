// The reader of the oldest history's ISAM table: an SQLite database holding
// the table "UPSTable", whose 20 columns are those of `LegacyHistoryRow` in
// its order (text as TEXT, 16- and 32-bit values as INTEGER, Currency as
// INTEGER holding the amount x 10,000). The database is opened read-only and
// the rows come in the table's own order, its rowid. Touches nothing but the
// database file it is given; relies on SQLite.
#pragma once

#include <string>

#include "convert/common/legacy_records.h"

struct sqlite3;
struct sqlite3_stmt;

namespace shiptab {

class IsamHistoryTable {
 public:
  IsamHistoryTable() = default;
  ~IsamHistoryTable();
  IsamHistoryTable(const IsamHistoryTable&) = delete;
  IsamHistoryTable& operator=(const IsamHistoryTable&) = delete;

  // Opens the database at `path` read-only and prepares the reading of
  // "UPSTable" from its first row. Returns an empty string on success, or a
  // description of why the file is not such a table (missing, not an SQLite
  // database, no table "UPSTable", a column missing); then nothing is open.
  std::string Open(const std::string& path);

  enum class Step { Row, End, Unfit, Failed };

  // Reads the next row into `row` (every byte written). Row: `row` holds it.
  // Unfit: the row's values do not fit the layout (text longer than its
  // field, a non-integer or out-of-range value in an integer column);
  // `detail` says which column, `row` holds what could be read (a text cut
  // to its field), and the next call goes on with the next row.
  // End: no more rows. Failed: the database could not be read; `detail`
  // says why.
  Step Next(LegacyHistoryRow& row, std::string& detail);

  void Close();

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* rows_ = nullptr;
};

}  // namespace shiptab

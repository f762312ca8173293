// Reads the rows of "UPSTable" from the old history's SQLite database into
// `LegacyHistoryRow`s, checking that every value fits its field.
#include "convert/common/isam_table.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>

namespace shiptab {
namespace {

// Reads UPSTable through SQLite and lays each row out as the bytes of a LegacyHistoryRow. The
// kColumns table drives both ends: Open selects the columns in its order, so result column i
// belongs to kColumns[i], and Next has StoreColumn write that value at the field's offset. Open
// must succeed before Next is called; db_ and rows_ carry the connection and the running query
// until Close. A value that does not fit makes the row Unfit, with the reason in the detail text,
// and reading can go on.
enum class ColumnKind { Text, Int16, Int32, Money };

struct Column {
  const char* name;
  size_t offset;
  size_t size;
  ColumnKind kind;
};

// The member name becomes the column name in the query as well, so renaming a member of
// LegacyHistoryRow changes which column is asked for.
#define SHIPTAB_COLUMN(field, kind) \
  {#field, offsetof(LegacyHistoryRow, field), sizeof(LegacyHistoryRow::field), ColumnKind::kind}

// The columns of the table in the order of the row layout.
constexpr Column kColumns[] = {
    SHIPTAB_COLUMN(REFERENCE, Text),     SHIPTAB_COLUMN(NAME, Text),
    SHIPTAB_COLUMN(COMPANY, Text),       SHIPTAB_COLUMN(ADDRESS, Text),
    SHIPTAB_COLUMN(CITY, Text),          SHIPTAB_COLUMN(STATE, Text),
    SHIPTAB_COLUMN(ZIP, Text),           SHIPTAB_COLUMN(RESDEL, Int16),
    SHIPTAB_COLUMN(ZONE, Int16),         SHIPTAB_COLUMN(LBS, Int16),
    SHIPTAB_COLUMN(OS, Int16),           SHIPTAB_COLUMN(VALUE, Money),
    SHIPTAB_COLUMN(COD, Money),          SHIPTAB_COLUMN(CALLTAG, Int16),
    SHIPTAB_COLUMN(TAG, Money),          SHIPTAB_COLUMN(INSURANCE, Money),
    SHIPTAB_COLUMN(COST, Money),         SHIPTAB_COLUMN(INSTRUCTIONS, Text),
    SHIPTAB_COLUMN(PICKUPRECORD, Int32), SHIPTAB_COLUMN(SHIPDATE, Int32),
};
#undef SHIPTAB_COLUMN

static_assert(sizeof(kColumns) / sizeof(kColumns[0]) == 20);

std::string SelectStatement() {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    if (i > 0) sql += ", ";
    // Brackets name a column and nothing else: a missing column is an error,
    // never a text literal as a double-quoted name can become.
    sql += '[';
    sql += kColumns[i].name;
    sql += ']';
  }
  // The order decides which of two rows with the same reference is copied: the one with the lower
  // rowid comes first, and the import leaves the other out.
  sql += " FROM [UPSTable] ORDER BY rowid";
  return sql;
}

void PutLittleEndian(uint8_t* at, size_t size, int64_t value) {
  uint64_t v = static_cast<uint64_t>(value);
  // The low byte goes first whatever the machine: 300 in two bytes becomes 2C 01, and -2 becomes
  // FE FF.
  for (size_t i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Stores column `c` of the current result row at its offset in `bytes`.
// Returns an empty string, or why the value does not fit.
std::string StoreColumn(sqlite3_stmt* rows, int index, const Column& c, uint8_t* bytes) {
  uint8_t* at = bytes + c.offset;
  const int type = sqlite3_column_type(rows, index);
  if (c.kind == ColumnKind::Text) {
    if (type == SQLITE_NULL) {
      std::memset(at, 0, c.size);  // never written
      return {};
    }
    const void* text = type == SQLITE_BLOB ? sqlite3_column_blob(rows, index)
                                           : static_cast<const void*>(sqlite3_column_text(rows, index));
    // Asked after the text call, because that call may convert the value and the length must be
    // that of the converted text.
    const size_t length = static_cast<size_t>(sqlite3_column_bytes(rows, index));
    // "ABC" in the 6-byte REFERENCE is stored with three blanks after it; a text of 8 characters
    // keeps its first 6 and is reported as too long.
    const size_t kept = length < c.size ? length : c.size;
    if (kept > 0) std::memcpy(at, text, kept);
    std::memset(at + kept, ' ', c.size - kept);
    if (length > c.size) return std::string(c.name) + " is longer than " + std::to_string(c.size) + " characters";
    return {};
  }
  // A NULL number stays 0 and counts as fitting; a real number, text or blob is refused.
  int64_t value = 0;
  if (type == SQLITE_INTEGER) {
    value = sqlite3_column_int64(rows, index);
  } else if (type != SQLITE_NULL) {
    return std::string(c.name) + " does not hold a whole number";
  }
  // Money keeps these full limits, so the range check below cannot refuse it; an Int16 of 40000
  // fails against 32767.
  int64_t low = std::numeric_limits<int64_t>::min();
  int64_t high = std::numeric_limits<int64_t>::max();
  if (c.kind == ColumnKind::Int16) {
    low = std::numeric_limits<int16_t>::min();
    high = std::numeric_limits<int16_t>::max();
  } else if (c.kind == ColumnKind::Int32) {
    low = std::numeric_limits<int32_t>::min();
    high = std::numeric_limits<int32_t>::max();
  }
  if (value < low || value > high) return std::string(c.name) + " is out of range";
  PutLittleEndian(at, c.size, value);
  return {};
}

}  // namespace

IsamHistoryTable::~IsamHistoryTable() { Close(); }

std::string IsamHistoryTable::Open(const std::string& path) {
  Close();
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) {
    // The message is copied before Close, since it belongs to the connection. A failed open
    // usually still leaves a handle that must be closed; without one, the text comes from the code
    // alone.
    std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    Close();
    return why;
  }
  const std::string sql = SelectStatement();
  rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &rows_, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = sqlite3_errmsg(db_);
    Close();
    return why;
  }
  return {};
}

IsamHistoryTable::Step IsamHistoryTable::Next(LegacyHistoryRow& row, std::string& detail) {
  detail.clear();
  if (rows_ == nullptr) {
    detail = "the table is not open";
    return Step::Failed;
  }
  const int rc = sqlite3_step(rows_);
  if (rc == SQLITE_DONE) return Step::End;
  if (rc != SQLITE_ROW) {
    detail = sqlite3_errmsg(db_);
    return Step::Failed;
  }
  // Fields whose value is refused before it is stored therefore hold zeros and nothing from the
  // row before.
  std::memset(&row, 0, sizeof row);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&row);
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    std::string why = StoreColumn(rows_, static_cast<int>(i), kColumns[i], bytes);
    // The first reason is kept, but the loop goes on, so an unfit row still has its other fields
    // filled.
    if (!why.empty() && detail.empty()) detail = why;
  }
  return detail.empty() ? Step::Row : Step::Unfit;
}

void IsamHistoryTable::Close() {
  // The statement goes first, as sqlite3_close refuses a connection with unfinished statements.
  // Setting both pointers to null lets Close be called again, as Open and the destructor do.
  if (rows_ != nullptr) sqlite3_finalize(rows_);
  rows_ = nullptr;
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

}  // namespace shiptab

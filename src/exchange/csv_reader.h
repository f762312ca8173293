// Reading CSV files (RFC 4180) into rows of fields, through libcsv: fields
// separated by commas, quoted fields with embedded commas, doubled quotes
// and line breaks, rows ended by CRLF, LF or CR, blank lines passed over.
// Each row keeps the number of the line it starts on, so that messages can
// point at it. Fields are bytes as the file holds them (UTF-8 expected;
// the conversion to the files' code page is the caller's). A leading UTF-8
// byte order mark, as spreadsheets write it, is skipped. Files are read a
// piece at a time and handed over row by row (ForEachCsvRow), so that a
// file of any size costs the memory of one row; a row longer than
// kMaxCsvRowBytes is refused. Touches only the file it is asked to read.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shiptab {

// The longest row taken (its bytes in the file, line end included): far beyond any record's,
// short enough that a file without line ends cannot take the memory.
constexpr size_t kMaxCsvRowBytes = 1 << 20;

struct CsvRow {
  int line = 0;  // line of the file (from 1) on which the row begins
  std::vector<std::string> fields;
};

struct CsvReadResult {
  std::vector<CsvRow> rows;
  // Empty when the whole text was read; otherwise why it could not be, with
  // the line at which reading stopped ("line 7: a quoted field is not closed").
  std::string error;
  bool ok() const { return error.empty(); }
};

// Called with each row in turn; returning false stops the reading there.
using CsvRowVisitor = std::function<bool(CsvRow& row)>;

// Splits CSV text into rows. Blanks around unquoted fields are part of the
// field. A quote mark inside an unquoted field, text after the closing
// quote of a field, a quoted field left open at the end or a row longer
// than kMaxCsvRowBytes is an error; the rows before it are kept in the result.
CsvReadResult ParseCsv(std::string_view text);

// Reads `in` from where it stands to its end, a piece at a time, handing
// each row to `visit` as soon as it is whole. Returns the error as
// ParseCsv tells it (rows before it were handed over), "cannot read NAME"
// for a failed read (`name` names the file), or "" when the text was read
// to its end or `visit` stopped it.
std::string ForEachCsvRow(std::FILE* in, const std::string& name, const CsvRowVisitor& visit);

// Reads the file `path` whole and parses it; an unreadable file gives the
// error "cannot read PATH: REASON".
CsvReadResult ReadCsvFile(const std::string& path);

}  // namespace shiptab

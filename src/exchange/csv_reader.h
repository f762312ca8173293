// Reading CSV files (RFC 4180) into rows of fields, through libcsv: fields
// separated by commas, quoted fields with embedded commas, doubled quotes
// and line breaks, rows ended by CRLF, LF or CR, blank lines passed over.
// Each row keeps the number of the line it starts on, so that messages can
// point at it. Fields are bytes as the file holds them (UTF-8 expected;
// the conversion to the files' code page is the caller's). A leading UTF-8
// byte order mark, as spreadsheets write it, is skipped. Touches only the
// file it is asked to read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shiptab {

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

// Splits CSV text into rows. Blanks around unquoted fields are part of the
// field. A quote mark inside an unquoted field, text after the closing
// quote of a field, or a quoted field left open at the end is an error;
// the rows before it are kept in the result.
CsvReadResult ParseCsv(std::string_view text);

// Reads the file `path` whole and parses it; an unreadable file gives the
// error "cannot read PATH: REASON".
CsvReadResult ReadCsvFile(const std::string& path);

}  // namespace shiptab

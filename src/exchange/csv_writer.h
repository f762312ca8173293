// Writing CSV (RFC 4180) through libcsv: fields separated by commas, rows
// ended by CRLF; a field is quoted, with its quote marks doubled, when it
// holds a comma, a quote mark, a line break or blanks at either end, so that
// any reader gives back exactly the bytes written. Writes only to the
// stream it is given.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace shiptab {

class CsvWriter {
 public:
  // Writes to `out`, which stays the caller's (not closed here).
  explicit CsvWriter(std::FILE* out) : out_(out) {}

  // Writes one row. A failed write is remembered: ok() turns false.
  void WriteRow(const std::vector<std::string>& fields);

  // False once a write has failed (disk full, closed pipe ...).
  bool ok() const { return ok_; }

 private:
  std::FILE* out_;
  bool ok_ = true;
};

// True when `field` must be quoted to be read back unchanged.
bool CsvFieldNeedsQuotes(const std::string& field);

}  // namespace shiptab

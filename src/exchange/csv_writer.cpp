// The CSV writer: plain fields as they are, the others quoted by libcsv.
#include "exchange/csv_writer.h"

#include <csv.h>

namespace shiptab {

// Puts one CSV row at a time on the stream: the quoting test sends a field either through libcsv,
// which adds the quote marks, or to a plain write. A failed write clears ok_, which ends the row
// after the field in hand and makes later calls write nothing.
bool CsvFieldNeedsQuotes(const std::string& field) {
  if (field.empty()) return false;
  if (field.front() == ' ' || field.back() == ' ' || field.front() == '\t' || field.back() == '\t')
    return true;
  return field.find_first_of(",\"\r\n") != std::string::npos;
}

void CsvWriter::WriteRow(const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size() && ok_; ++i) {
    if (i > 0 && std::fputc(',', out_) == EOF) ok_ = false;
    const std::string& field = fields[i];
    if (CsvFieldNeedsQuotes(field)) {
      if (csv_fwrite(out_, field.data(), field.size()) != 0) ok_ = false;
    } else if (!field.empty() && std::fwrite(field.data(), 1, field.size(), out_) != field.size()) {
      ok_ = false;
    }
  }
  if (ok_ && std::fputs("\r\n", out_) == EOF) ok_ = false;
}

}  // namespace shiptab

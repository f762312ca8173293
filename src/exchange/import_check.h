// The checking half of every import: a file is checked whole before anything
// is written, and the refusals of the first 20 lines refused are told with
// the line they stand on, the rest counted. Holds
// the report of problems, the binding of the header row to the columns an
// import expects, and the reader of one data row that turns each field into
// a record value (code page text, number, amount, flag, date) or refuses it
// with its reason. What a value must be beyond its type (valid zones, state
// codes, duplicates) is the caller's check, told through Refuse. Relies on
// the CSV rows of exchange/csv_reader.h and the text forms of
// exchange/value_formats.h; touches no file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/csv_reader.h"
#include "platform/clock.h"
#include "records/field_types.h"

namespace shiptab {

// The refusals of one import, in the order found: every refusal of the
// first kShownRefusedLines lines refused is kept; later lines are only
// counted, so that a file of any size gives a report of bounded size.
class ImportReport {
 public:
  static constexpr int kShownRefusedLines = 20;

  // Records "line LINE: REASON".
  void Refuse(int line, std::string_view reason);
  // Records "line LINE, COLUMN: REASON".
  void Refuse(int line, std::string_view column, std::string_view reason);

  bool ok() const { return refusedLines_ == 0; }
  // The refusals kept (those of the first kShownRefusedLines lines refused).
  const std::vector<std::string>& messages() const { return messages_; }
  // Number of distinct lines refused.
  int refusedLines() const { return refusedLines_; }
  // Number of lines refused beyond those whose refusals are kept.
  int untoldLines() const { return refusedLines_ > kShownRefusedLines ? refusedLines_ - kShownRefusedLines : 0; }

 private:
  void Record(int line, std::string message);

  std::vector<std::string> messages_;
  int lastLine_ = -1;
  int refusedLines_ = 0;
};

// Where each expected column stands in the file. The header row must name
// every expected column once, in any order, and nothing else; names compare
// exactly.
class ColumnLayout {
 public:
  // Binds `header` to `expected`. Returns false, with every missing,
  // unknown and repeated column name told to `report` at the header's line.
  bool Bind(const CsvRow& header, const std::vector<std::string>& expected, ImportReport& report);

  // Binds `header` to some of `known`: any of them, in any order, each at
  // most once; what the file leaves out reads as empty fields. Returns
  // false, with every unknown and repeated name told, otherwise.
  bool BindSome(const CsvRow& header, const std::vector<std::string>& known, ImportReport& report);

  // True when the header names column `column` (always, after Bind).
  bool Has(size_t column) const { return fieldOf_[column] != kAbsent; }

  // Index in the row of expected column `column` (its position in `expected`).
  size_t FieldOf(size_t column) const { return fieldOf_[column]; }
  const std::string& Name(size_t column) const { return names_[column]; }
  size_t FieldCount() const { return fieldCount_; }

 private:
  static constexpr size_t kAbsent = static_cast<size_t>(-1);
  // Binds the names of `header`; false when one is unknown or repeated.
  bool BindNames(const CsvRow& header, const std::vector<std::string>& known, ImportReport& report);

  std::vector<size_t> fieldOf_;
  std::vector<std::string> names_;
  size_t fieldCount_ = 0;
};

// How text is stored: as given, or upper-cased as the screens store typed
// text (letters a to z, and the accented letters whose capital is in code
// page 437: é É, ü Ü ...).
enum class TextCase { kAsGiven, kUpper };

// Reads the values of one data row. Every value that cannot be taken is
// told to the report with the row's line and the column's name; ok() then
// turns false and the value returned is 0 or empty. A row whose field count
// differs from the header's is refused as a whole and gives no values.
class RowValues {
 public:
  RowValues(const CsvRow& row, const ColumnLayout& layout, ImportReport& report);

  bool ok() const { return ok_; }
  int line() const { return row_.line; }

  // The field as the file holds it (UTF-8), or empty for a refused row and
  // for a column the file does not have.
  std::string_view Raw(size_t column) const;

  // The field in code page 437, trailing blanks removed, at most
  // `maxLength` characters ("longer than 30 characters" otherwise); the
  // apostrophe an export puts before a formula-like text is taken off
  // (UnguardFormula of exchange/value_formats.h).
  std::string Text(size_t column, size_t maxLength, TextCase textCase);
  // A phone number of a field of `digits` characters: as Text (upper case),
  // but one written longer with separators around exactly that many digits
  // ("(404) 555-0100") is taken as its digits.
  std::string PhoneNumber(size_t column, size_t digits);
  // A whole number within minimum..maximum.
  int64_t Number(size_t column, int64_t minimum, int64_t maximum);
  // An amount within minimum..maximum.
  Currency Money(size_t column, Currency minimum, Currency maximum);
  // Y or N.
  bool Flag(size_t column);
  // A date YYYY-MM-DD.
  CalendarDate Date(size_t column);

  // Refuses the value of `column` for a reason the caller found.
  void Refuse(size_t column, std::string_view reason);

 private:
  const CsvRow& row_;
  const ColumnLayout& layout_;
  ImportReport& report_;
  bool ok_ = true;
  bool shapeOk_ = true;
};

}  // namespace shiptab

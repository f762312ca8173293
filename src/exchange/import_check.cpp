// The import report, the header binding and the row reader.
#include "exchange/import_check.h"

#include "exchange/cp437_text.h"
#include "exchange/value_formats.h"
#include "platform/cp437.h"

namespace shiptab {

void ImportReport::Record(int line, std::string message) {
  if (line != lastLine_) ++refusedLines_;
  lastLine_ = line;
  if (refusedLines_ <= kShownRefusedLines) messages_.push_back(std::move(message));
}

void ImportReport::Refuse(int line, std::string_view reason) {
  Record(line, "line " + std::to_string(line) + ": " + std::string(reason));
}

void ImportReport::Refuse(int line, std::string_view column, std::string_view reason) {
  Record(line, "line " + std::to_string(line) + ", " + std::string(column) + ": " + std::string(reason));
}

// Maps each known column to its field: for known A, B, C and the header C, A, `fieldOf_` becomes
// 1, absent, 0 and `fieldCount_` 2. A bad name does not end the loop, so one run tells them all.
bool ColumnLayout::BindNames(const CsvRow& header, const std::vector<std::string>& known,
                            ImportReport& report) {
  names_ = known;
  // This must come before the loop, because Has reads `fieldOf_` to detect a repeated name.
  fieldOf_.assign(known.size(), kAbsent);
  fieldCount_ = header.fields.size();
  bool ok = true;
  for (size_t field = 0; field < header.fields.size(); ++field) {
    const std::string& name = header.fields[field];
    size_t column = 0;
    while (column < known.size() && known[column] != name) ++column;
    if (column == known.size()) {
      report.Refuse(header.line, "unknown column \"" + name + "\"");
      ok = false;
    } else if (Has(column)) {
      report.Refuse(header.line, "column \"" + name + "\" appears twice");
      ok = false;
    } else {
      fieldOf_[column] = field;
    }
  }
  return ok;
}

bool ColumnLayout::Bind(const CsvRow& header, const std::vector<std::string>& expected,
                        ImportReport& report) {
  bool ok = BindNames(header, expected, report);
  // Missing names can be told only now, when every header field has been placed.
  for (size_t column = 0; column < expected.size(); ++column) {
    if (!Has(column)) {
      report.Refuse(header.line, "missing column \"" + expected[column] + "\"");
      ok = false;
    }
  }
  if (!ok) {
    std::string list;
    for (const std::string& name : expected) list += (list.empty() ? "" : ",") + name;
    // This hint carries the header's line number like the refusals before it, so together they
    // count as one refused line.
    report.Refuse(header.line, "the first row must name the columns " + list);
  }
  return ok;
}

// Unlike Bind, this accepts absent columns; Raw later gives an empty view for them.
bool ColumnLayout::BindSome(const CsvRow& header, const std::vector<std::string>& known,
                            ImportReport& report) {
  if (BindNames(header, known, report)) return true;
  std::string list;
  for (const std::string& name : known) list += (list.empty() ? "" : ",") + name;
  report.Refuse(header.line, "the columns may be " + list);
  return false;
}

RowValues::RowValues(const CsvRow& row, const ColumnLayout& layout, ImportReport& report)
    : row_(row), layout_(layout), report_(report) {
  if (row.fields.size() != layout.FieldCount()) {
    report.Refuse(row.line, std::to_string(row.fields.size()) + " fields where the first row has " +
                                std::to_string(layout.FieldCount()));
    ok_ = false;
    // `shapeOk_` is kept apart from `ok_`: a refused value turns only `ok_` false and the other
    // columns are still checked, while a wrong field count makes every reader return at once, so
    // the row gets one message rather than one per column.
    shapeOk_ = false;
  }
}

// The view points into the row's own strings and is valid only as long as they are. The test keeps
// a short row or an absent column from being indexed.
std::string_view RowValues::Raw(size_t column) const {
  if (!shapeOk_ || !layout_.Has(column)) return {};
  return row_.fields[layout_.FieldOf(column)];
}

void RowValues::Refuse(size_t column, std::string_view reason) {
  report_.Refuse(row_.line, layout_.Name(column), reason);
  ok_ = false;
}

// The order matters: the length is measured after conversion and trimming, so "é", two bytes in
// UTF-8, counts as one, and "ABC" with two trailing blanks fits a field of 3. Upper-casing works
// on code page bytes and so comes last.
std::string RowValues::Text(size_t column, size_t maxLength, TextCase textCase) {
  if (!shapeOk_) return {};
  std::string bytes, refusal;
  if (!Utf8ToCp437Text(UnguardFormula(Raw(column)), bytes, refusal)) {
    Refuse(column, refusal);
    return {};
  }
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  if (bytes.size() > maxLength) {
    Refuse(column, "longer than " + std::to_string(maxLength) + " characters");
    return {};
  }
  if (textCase == TextCase::kUpper) bytes = Cp437ToUpper(std::move(bytes));
  return bytes;
}

std::string RowValues::PhoneNumber(size_t column, size_t digits) {
  if (!shapeOk_) return {};
  const std::string_view raw = Raw(column);
  std::string kept;
  bool onlySeparators = true;
  for (char c : raw) {
    if (c >= '0' && c <= '9') {
      kept += c;
    } else if (std::string_view("()-./+ ").find(c) == std::string_view::npos) {
      onlySeparators = false;
    }
  }
  // "(404) 555-0100" for 10 digits is 14 bytes long with 10 digits kept, and becomes "4045550100".
  // Text that already fits, such as "555-0100", keeps its separators, and a letter anywhere sends
  // the field to Text, which refuses it if too long.
  if (raw.size() > digits && onlySeparators && kept.size() == digits) return kept;
  return Text(column, digits, TextCase::kUpper);
}

// A refused value also reads as 0, so the caller must ask ok() before using the result.
int64_t RowValues::Number(size_t column, int64_t minimum, int64_t maximum) {
  if (!shapeOk_) return 0;
  int64_t value = 0;
  std::string reason;
  if (!ParseWholeNumber(Raw(column), minimum, maximum, value, reason)) {
    Refuse(column, reason);
    return 0;
  }
  return value;
}

Currency RowValues::Money(size_t column, Currency minimum, Currency maximum) {
  if (!shapeOk_) return 0;
  Currency value = 0;
  std::string reason;
  if (!ParseMoney(Raw(column), value, reason)) {
    Refuse(column, reason);
    return 0;
  }
  // ParseMoney takes no limits, so the range is checked here; both ends are allowed.
  if (value < minimum || value > maximum) {
    Refuse(column, FormatMoney(value) + " is not between " + FormatMoney(minimum) + " and " +
                       FormatMoney(maximum));
    return 0;
  }
  return value;
}

// False stands for a refused field as well as for N; only ok() tells them apart.
bool RowValues::Flag(size_t column) {
  if (!shapeOk_) return false;
  bool value = false;
  std::string reason;
  if (!ParseFlag(Raw(column), value, reason)) {
    Refuse(column, reason);
    return false;
  }
  return value;
}

CalendarDate RowValues::Date(size_t column) {
  if (!shapeOk_) return {};
  CalendarDate date;
  std::string reason;
  if (!ParseIsoDate(Raw(column), date, reason)) {
    Refuse(column, reason);
    return {};
  }
  return date;
}

}  // namespace shiptab

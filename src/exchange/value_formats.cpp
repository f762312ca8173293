// Money, dates, flags and numbers as exchanged text.
#include "exchange/value_formats.h"

#include <algorithm>
#include <cstdio>

namespace shiptab {
namespace {

// Strips spaces and tabs only; a carriage return or line feed stays and makes the parsers below
// refuse the text. The result is a view into the caller's characters, so it must not outlive them.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// Writes two decimals when the amount is whole hundredths, otherwise four, so that no digit is
// lost: with 10000 units to the whole, 24186500 gives "2418.65" and 12345 gives "1.2345".
// ParseMoney reads both forms back.
std::string FormatMoney(Currency amount) {
  const bool negative = amount < 0;
  // The magnitude as unsigned, so that the smallest amount has one too.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  const uint64_t whole = magnitude / kCurrencyUnit;
  const uint64_t fraction = magnitude % kCurrencyUnit;
  char text[40];
  if (fraction % 100 == 0) {
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(whole), static_cast<unsigned long long>(fraction / 100));
  } else {
    std::snprintf(text, sizeof text, "%s%llu.%04llu", negative ? "-" : "",
                  static_cast<unsigned long long>(whole), static_cast<unsigned long long>(fraction));
  }
  return text;
}

// Builds the amount in integers, so no binary rounding enters. A leading minus, "5." and ".5" are
// accepted; a plus sign, thousands separators and a lone "-" or "." are not. On refusal only
// `reason` is set and `amount` keeps its value.
bool ParseMoney(std::string_view text, Currency& amount, std::string& reason) {
  const std::string_view t = Trim(text);
  size_t at = 0;
  const bool negative = at < t.size() && t[at] == '-';
  if (negative) ++at;
  int64_t whole = 0;
  int wholeDigits = 0;
  while (at < t.size() && IsDigit(t[at])) {
    // Eleven digits times the currency unit stay far inside 64 bits, so the multiplication below
    // cannot overflow. Leading zeros count as digits too.
    if (++wholeDigits > 11) {
      reason = Quoted(t) + " is too large an amount";
      return false;
    }
    whole = whole * 10 + (t[at++] - '0');
  }
  int64_t fraction = 0;
  int decimals = 0;
  if (at < t.size() && t[at] == '.') {
    ++at;
    while (at < t.size() && IsDigit(t[at])) {
      if (++decimals > 4) {
        reason = Quoted(t) + " has more than four decimal places";
        return false;
      }
      fraction = fraction * 10 + (t[at++] - '0');
    }
  }
  // Characters left over, or no digit on either side of the point, mean this is not an amount.
  if (at != t.size() || wholeDigits + decimals == 0) {
    reason = t.empty() ? "an amount is needed" : Quoted(t) + " is not an amount (write it as 1234.50)";
    return false;
  }
  // Scales the decimals read to four places: "12.5" has fraction 5 and one decimal, so three
  // rounds make it 5000.
  for (int d = decimals; d < 4; ++d) fraction *= 10;
  const int64_t value = whole * kCurrencyUnit + fraction;
  amount = negative ? -value : value;
  return true;
}

std::string FormatFlag(int value) { return value != 0 ? "Y" : "N"; }

// Empty text is refused like any other, so a caller for whom a blank means "not given" must test
// for that first.
bool ParseFlag(std::string_view text, bool& value, std::string& reason) {
  const std::string_view t = Trim(text);
  if (t == "Y" || t == "y") {
    value = true;
    return true;
  }
  if (t == "N" || t == "n") {
    value = false;
    return true;
  }
  reason = Quoted(t) + " is not Y or N";
  return false;
}

std::string FormatIsoDate(const CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// Returns 0 for a month outside 1 to 12, which lets ParseIsoDate refuse such a month through its
// day check alone.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool ParseIsoDate(std::string_view text, CalendarDate& date, std::string& reason) {
  const std::string_view t = Trim(text);
  // The length is tested first, so the fixed positions after it exist; `number` below then meets
  // digits only.
  const bool shape = t.size() == 10 && t[4] == '-' && t[7] == '-' && IsDigit(t[0]) &&
                     IsDigit(t[1]) && IsDigit(t[2]) && IsDigit(t[3]) && IsDigit(t[5]) &&
                     IsDigit(t[6]) && IsDigit(t[8]) && IsDigit(t[9]);
  if (!shape) {
    reason = t.empty() ? "a date is needed (YYYY-MM-DD)" : Quoted(t) + " is not a date (YYYY-MM-DD)";
    return false;
  }
  const auto number = [&](size_t from, size_t count) {
    int n = 0;
    for (size_t i = from; i < from + count; ++i) n = n * 10 + (t[i] - '0');
    return n;
  };
  CalendarDate d{number(0, 4), number(5, 2), number(8, 2)};
  if (d.year < 1 || d.day < 1 || d.day > DaysInMonth(d.year, d.month)) {
    reason = Quoted(t) + " is not a day of the calendar";
    return false;
  }
  date = d;
  return true;
}

// Both bounds are inclusive, and `value` is written only on success.
bool ParseWholeNumber(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value,
                      std::string& reason) {
  const std::string_view t = Trim(text);
  size_t at = 0;
  const bool negative = at < t.size() && t[at] == '-';
  if (negative) ++at;
  int64_t n = 0;
  int digits = 0;
  while (at < t.size() && IsDigit(t[at])) {
    // Stopping at the sixteenth digit keeps `n` from overflowing and leaves `at` short of the end,
    // so the text is refused below as not a whole number.
    if (++digits > 15) break;
    n = n * 10 + (t[at++] - '0');
  }
  if (at != t.size() || digits == 0) {
    reason = t.empty() ? "a number is needed" : Quoted(t) + " is not a whole number";
    return false;
  }
  if (negative) n = -n;
  if (n < minimum || n > maximum) {
    reason = std::string(t) + " is not between " + std::to_string(minimum) + " and " +
             std::to_string(maximum);
    return false;
  }
  value = n;
  return true;
}

namespace {

// True when `text` starts with apostrophes (`minimum` at least) and then a
// character with which a spreadsheet begins a formula.
bool LooksLikeFormula(std::string_view text, size_t minimum) {
  // Text that is empty or all apostrophes gives npos, which is capped to the size and so counts as
  // no formula.
  const size_t quotes = std::min(text.find_first_not_of('\''), text.size());
  return quotes >= minimum && quotes < text.size() &&
         std::string_view("=+-@\t\r").find(text[quotes]) != std::string_view::npos;
}

}  // namespace

// Text that already has apostrophes before the formula character gets one more, so UnguardFormula
// restores it exactly: "=A1" becomes "'=A1", and "'=A1" becomes "''=A1". Text such as "'abc"
// passes both ways unchanged.
std::string GuardFormula(std::string text) {
  if (LooksLikeFormula(text, 0)) text.insert(text.begin(), '\'');
  return text;
}

// Removes a single apostrophe, and only where a formula character follows the run of them. The
// result points into the caller's text.
std::string_view UnguardFormula(std::string_view text) {
  if (LooksLikeFormula(text, 1)) text.remove_prefix(1);
  return text;
}

}  // namespace shiptab

// The text forms of record values in exchanged files, both ways: money as
// decimal text with two places ("12.50"), dates as YYYY-MM-DD, yes/no
// fields as Y or N, whole numbers in a range. Each reader returns false with
// a short reason ("13.5x is not an amount") that the import shows after the
// line and column; readers ignore blanks around the value. Pure functions;
// no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "records/field_types.h"

namespace shiptab {

// `amount` with two decimal places ("12.50", "-0.25", "0.00"); an amount
// with parts of a cent, which no screen types but a file may hold, keeps
// all four places ("0.1234") so that nothing is lost.
std::string FormatMoney(Currency amount);

// Reads an amount: optional "-", digits, optionally "." and up to four
// decimals ("12", "12.5", "12.50", ".75"). Refuses signs other than a
// leading "-", thousands separators, currency signs, more than four
// decimals and amounts beyond 99,999,999,999.9999.
bool ParseMoney(std::string_view text, Currency& amount, std::string& reason);

// "Y" for a set yes/no field (any nonzero value), "N" for 0.
std::string FormatFlag(int value);

// Reads "Y" or "N" (either case) into true or false.
bool ParseFlag(std::string_view text, bool& value, std::string& reason);

// The date as YYYY-MM-DD ("1993-07-04").
std::string FormatIsoDate(const CalendarDate& date);

// Reads YYYY-MM-DD: four-digit year 1 to 9999, two-digit month and day, a
// day that exists in that month (leap years by the Gregorian rule).
bool ParseIsoDate(std::string_view text, CalendarDate& date, std::string& reason);

// Reads a whole number (optional "-", digits) between `minimum` and
// `maximum`; the reason of a number outside names the range ("is not
// between 1 and 70").
bool ParseWholeNumber(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value,
                      std::string& reason);

// A text value as written to a file that a spreadsheet may open: one that a
// spreadsheet would take for a formula (it starts with "=", "+", "-", "@",
// a tab or a carriage return, after any apostrophes) gets one apostrophe in
// front ("=HYPERLINK(...)" becomes "'=HYPERLINK(...)"); others stay as they are.
std::string GuardFormula(std::string text);

// The text value as stored: the one apostrophe GuardFormula put in front
// taken off again (one or more apostrophes, then one of those characters),
// so that GuardFormula's output reads back unchanged.
std::string_view UnguardFormula(std::string_view text);

// Days in `month` of `year` (Gregorian); 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

}  // namespace shiptab

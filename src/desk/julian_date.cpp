// Julian Day Number conversion both ways and the "MM-DD-YYYY" text form.
#include "desk/julian_date.h"

#include <cstdio>

namespace shiptab {
namespace {

// Turns calendar dates into day numbers and back with integer arithmetic on years that begin in
// March, so that the leap day falls at the very end of a year. Typed text is parsed and checked
// before it is converted, and a number is range-checked before it becomes text. Text that is no
// date converts to 0, which comes back as "00-00-0000".
constexpr int32_t kDayNumberOffset = 1721119;
constexpr int32_t kFirstDayOfYear1 = 1721426;     // 1 January 1
constexpr int32_t kLastDayOfYear9999 = 5373484;   // 31 December 9999

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads 1 to `maxDigits` decimal digits; false when there are none or more.
bool ReadNumber(std::string_view text, size_t maxDigits, int& value, size_t& digits) {
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  digits = text.size();
  return true;
}

}  // namespace

int32_t JulianDayNumber(const CalendarDate& date) {
  int32_t month = date.month > 2 ? date.month - 3 : date.month + 9;
  int32_t year = date.month > 2 ? date.year : date.year - 1;
  int32_t century = year / 100;
  int32_t yearOfCentury = year % 100;
  // 4 July 1993 has month 4, century 19 and year 93 here: 693960 + 33968 + 122 + 4 + 1721119 =
  // 2449173. Each division drops its own fraction, so the terms cannot be merged into one.
  return 146097 * century / 4 + 1461 * yearOfCentury / 4 + (153 * month + 2) / 5 + date.day +
         kDayNumberOffset;
}

CalendarDate DateOfJulianDay(int32_t dayNumber) {
  // Undoes JulianDayNumber step by step: centuries, years of the century,
  // then months counted from March.
  int32_t j = dayNumber - kDayNumberOffset;
  // For 2449173, j is 728054, which gives century 19, rest 34093, year 93, day of year 126, month
  // 4 and day 4: 4 July 1993.
  int32_t century = (4 * j - 1) / 146097;
  int32_t rest = (4 * j - 1 - 146097 * century) / 4;
  int32_t yearOfCentury = (4 * rest + 3) / 1461;
  int32_t dayOfYear = (4 * rest + 3 - 1461 * yearOfCentury + 4) / 4;
  int32_t month = (5 * dayOfYear - 3) / 153;
  int32_t day = (5 * dayOfYear - 3 - 153 * month + 5) / 5;
  int32_t year = 100 * century + yearOfCentury;
  // Months 10 and 11 are January and February, which belong to the next calendar year.
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    year += 1;
  }
  return CalendarDate{year, month, day};
}

bool ParseDateText(std::string_view text, CalendarDate& date) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  size_t dash1 = text.find('-');
  if (dash1 == std::string_view::npos) return false;
  size_t dash2 = text.find('-', dash1 + 1);
  if (dash2 == std::string_view::npos) return false;
  int month = 0, day = 0, year = 0;
  size_t digits = 0, yearDigits = 0;
  if (!ReadNumber(text.substr(0, dash1), 2, month, digits)) return false;
  if (!ReadNumber(text.substr(dash1 + 1, dash2 - dash1 - 1), 2, day, digits)) return false;
  if (!ReadNumber(text.substr(dash2 + 1), 4, year, yearDigits)) return false;
  // The number of digits decides, not the value: "93" is 1993 but "0093" is the year 93, and one
  // or three digits are refused.
  if (yearDigits == 2) {
    year += year < 50 ? 2000 : 1900;
  } else if (yearDigits != 4) {
    return false;
  }
  // The month must be tested before DaysInMonth uses it as an array index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  date = CalendarDate{year, month, day};
  return true;
}

int32_t DateTextToJulian(std::string_view text) {
  CalendarDate date;
  return ParseDateText(text, date) ? JulianDayNumber(date) : 0;
}

std::string FormatDateText(const CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

std::string JulianToDateText(int32_t dayNumber) {
  if (dayNumber < kFirstDayOfYear1 || dayNumber > kLastDayOfYear9999) return "00-00-0000";
  return FormatDateText(DateOfJulianDay(dayNumber));
}

}  // namespace shiptab

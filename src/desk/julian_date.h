// Julian Day Numbers, the stored form of the shipping dates of finalised
// pickups, and their "MM-DD-YYYY" text, the operator's form. Pure
// arithmetic on calendar dates; no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace shiptab {

// The Julian Day Number of a Gregorian date (4 July 1993 is 2449173, 1 January
// 2000 is 2451545). The date is not checked; use ParseDateText for typed text.
int32_t JulianDayNumber(const CalendarDate& date);

// The Gregorian date of a Julian Day Number; the inverse of JulianDayNumber
// for every number from 1721120 (1 March of year 0) on.
CalendarDate DateOfJulianDay(int32_t dayNumber);

// Reads "MM-DD-YYYY" (blanks around it ignored; one- or two-digit month and
// day; a year of four digits, or of two digits where 0 to 49 means 2000 to
// 2049 and 50 to 99 means 1950 to 1999). Returns false, leaving `date` alone,
// unless the text is such a date and the day exists in that month.
bool ParseDateText(std::string_view text, CalendarDate& date);

// The Julian Day Number of a date text, or 0 when the text is not a date.
int32_t DateTextToJulian(std::string_view text);

// The date as "MM-DD-YYYY".
std::string FormatDateText(const CalendarDate& date);

// A Julian Day Number as "MM-DD-YYYY"; numbers outside years 1 to 9999
// (a stored 0 included) give "00-00-0000".
std::string JulianToDateText(int32_t dayNumber);

}  // namespace shiptab

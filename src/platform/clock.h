// Today's date for the whole system. Tests set a fixed date; otherwise it is
// the local date of the machine. Also the local time of day (never fixed).
#pragma once

namespace shiptab {

struct CalendarDate {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

CalendarDate Today();
// Fixes the date Today() returns (tests); ClearToday() returns to the real clock.
void SetToday(const CalendarDate& date);
void ClearToday();

struct ClockTime {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
};

// The local time of day of the machine.
ClockTime TimeOfDay();

}  // namespace shiptab

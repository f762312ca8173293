// Bars of days, weeks and months over the report's period.
#include "report/report_period.h"

#include <cstdio>

#include "desk/julian_date.h"

namespace shiptab {
namespace {

// Cuts a period into bars and names them. BarSpanFor picks the span from the period's length; the
// same period and span must then go to BarsOf and BarIndexOf, whose results match because both
// count from the same Mondays and month numbers. Labels come from a bar's first day, so a first
// week cut short shows the period's first day and not its Monday.
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Julian Day Numbers modulo 7 count from Monday (0) to Sunday (6).
int32_t MondayOf(int32_t day) { return day - day % 7; }

// Numbers the months in one running count, so that adding 1 crosses a year's end: December 2026 is
// 24323 and January 2027 is 24324.
int32_t MonthNumber(int32_t day) {
  const CalendarDate date = DateOfJulianDay(day);
  return date.year * 12 + (date.month - 1);
}

int32_t FirstDayOfMonth(int32_t monthNumber) {
  return JulianDayNumber(CalendarDate{monthNumber / 12, monthNumber % 12 + 1, 1});
}

}  // namespace

BarSpan BarSpanFor(const ReportPeriod& period) {
  // The longer limit is tested first, as a period past it is past the other too: 90 days give
  // days, 91 give weeks, 732 give months.
  if (period.Days() > kMostDaysByWeek) return BarSpan::kMonth;
  if (period.Days() > kMostDaysByDay) return BarSpan::kWeek;
  return BarSpan::kDay;
}

std::vector<BarDays> BarsOf(const ReportPeriod& period, BarSpan span) {
  std::vector<BarDays> bars;
  int32_t first = period.firstDay;
  while (first <= period.lastDay) {
    int32_t next = first + 1;
    // `first` may fall inside a week, so the next bar starts from its Monday: Wednesday to the
    // following Tuesday gives Wednesday to Sunday, then Monday and Tuesday.
    if (span == BarSpan::kWeek) next = MondayOf(first) + 7;
    if (span == BarSpan::kMonth) next = FirstDayOfMonth(MonthNumber(first) + 1);
    const int32_t last = next - 1 < period.lastDay ? next - 1 : period.lastDay;
    bars.push_back(BarDays{first, last});
    first = next;
  }
  return bars;
}

size_t BarIndexOf(const ReportPeriod& period, BarSpan span, int32_t day) {
  switch (span) {
    case BarSpan::kDay: return static_cast<size_t>(day - period.firstDay);
    // Both days go back to their Mondays first; dividing the plain distance would put a Monday
    // after a Wednesday start into bar 0.
    case BarSpan::kWeek: return static_cast<size_t>((MondayOf(day) - MondayOf(period.firstDay)) / 7);
    case BarSpan::kMonth: return static_cast<size_t>(MonthNumber(day) - MonthNumber(period.firstDay));
  }
  return 0;
}

bool IsShownDay(int32_t day) {
  static const int32_t kFirst = JulianDayNumber(CalendarDate{1, 1, 1});
  static const int32_t kLast = JulianDayNumber(CalendarDate{9999, 12, 31});
  return day >= kFirst && day <= kLast;
}

std::string BarLabel(const BarDays& bar, BarSpan span) {
  const CalendarDate date = DateOfJulianDay(bar.firstDay);
  if (span != BarSpan::kMonth) return FormatDateText(date);
  return std::string(kMonthNames[date.month - 1]) + " " + std::to_string(date.year);
}

std::string BarTickLabel(const BarDays& bar, BarSpan span) {
  const CalendarDate date = DateOfJulianDay(bar.firstDay);
  char text[16];
  if (span == BarSpan::kDay) {
    std::snprintf(text, sizeof text, "%02d-%02d", date.month, date.day);
  } else if (span == BarSpan::kWeek) {
    // The year keeps its leading zero: 2005 shows as "05".
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", date.month, date.day, date.year % 100);
  } else {
    return BarLabel(bar, span);
  }
  return text;
}

const char* BarSpanHeading(BarSpan span) {
  switch (span) {
    case BarSpan::kDay: return "Day";
    case BarSpan::kWeek: return "Week from";
    case BarSpan::kMonth: return "Month";
  }
  return "";
}

const char* BarSpanName(BarSpan span) {
  switch (span) {
    case BarSpan::kDay: return "day";
    case BarSpan::kWeek: return "week";
    case BarSpan::kMonth: return "month";
  }
  return "";
}

}  // namespace shiptab

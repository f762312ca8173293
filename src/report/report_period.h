// The period of the owner's report and its bars over time: a day each for a
// period of up to 90 days, a calendar week (Monday to Sunday) each for a
// longer one, a calendar month each past two years (more than 731 days).
// The first and last bar are cut to the period. Dates are Julian Day
// Numbers, as the history stores them. Pure arithmetic; touches nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shiptab {

// Shipping dates firstDay..lastDay, both included.
struct ReportPeriod {
  int32_t firstDay = 0;
  int32_t lastDay = 0;
  int32_t Days() const { return lastDay - firstDay + 1; }
};

enum class BarSpan { kDay, kWeek, kMonth };

constexpr int32_t kMostDaysByDay = 90;
constexpr int32_t kMostDaysByWeek = 731;

BarSpan BarSpanFor(const ReportPeriod& period);

// The days one bar covers.
struct BarDays {
  int32_t firstDay = 0;
  int32_t lastDay = 0;
};

// The bars of `period` in order, covering every day of it once.
std::vector<BarDays> BarsOf(const ReportPeriod& period, BarSpan span);

// The index in BarsOf(period, span) of the bar holding `day` (a day of the
// period).
size_t BarIndexOf(const ReportPeriod& period, BarSpan span, int32_t day);

// True for a Julian Day Number of a date in years 1 to 9999: one the report
// can show and put in a bar. A stored 0 (no date given at finalisation) is
// not.
bool IsShownDay(int32_t day);

// The bar's first day as the tables show it: "MM-DD-YYYY" for a day or a
// week, "Jan 2027" for a month.
std::string BarLabel(const BarDays& bar, BarSpan span);
// The same, short, for a chart's axis: "01-31" for a day, "01-31-27" for a
// week, "Jan 2027" for a month.
std::string BarTickLabel(const BarDays& bar, BarSpan span);

// "Day", "Week from" or "Month": the tables' first column.
const char* BarSpanHeading(BarSpan span);
// "day", "week" or "month": the charts' titles ("Charges per week").
const char* BarSpanName(BarSpan span);

}  // namespace shiptab

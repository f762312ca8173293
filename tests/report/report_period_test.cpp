// The bars of the report's period: a day each up to 90 days, a calendar
// week each beyond, a calendar month each past two years; every day of the
// period in exactly one bar, the one BarIndexOf names.
#include "report/report_period.h"

#include <gtest/gtest.h>

#include <string>

#include "desk/julian_date.h"

namespace shiptab {
namespace {

int32_t Day(int year, int month, int day) { return JulianDayNumber(CalendarDate{year, month, day}); }

TEST(ReportPeriod, BarsOfOneDayNinetyOneDaysAndThreeYears) {
  const struct {
    const char* name;
    ReportPeriod period;
    BarSpan span;
    size_t bars;
    std::string firstLabel, secondLabel, lastLabel;
    std::string firstTick;
  } cases[] = {
      {"one day", {Day(2027, 1, 4), Day(2027, 1, 4)}, BarSpan::kDay, 1, "01-04-2027", "", "01-04-2027", "01-04"},
      {"90 days", {Day(2026, 1, 1), Day(2026, 3, 31)}, BarSpan::kDay, 90, "01-01-2026", "01-02-2026", "03-31-2026",
       "01-01"},
      // A Thursday to the Wednesday 90 days on: a short first week from the
      // Thursday, then weeks from Monday, a short last one.
      {"91 days", {Day(2026, 1, 1), Day(2026, 4, 1)}, BarSpan::kWeek, 14, "01-01-2026", "01-05-2026", "03-30-2026",
       "01-01-26"},
      {"two years and a leap day", {Day(2024, 1, 1), Day(2025, 12, 31)}, BarSpan::kWeek, 105, "01-01-2024",
       "01-08-2024", "12-29-2025", "01-01-24"},
      {"three years", {Day(2024, 1, 1), Day(2026, 12, 31)}, BarSpan::kMonth, 36, "Jan 2024", "Feb 2024", "Dec 2026",
       "Jan 2024"},
      {"732 days from mid-month", {Day(2024, 1, 15), Day(2026, 1, 15)}, BarSpan::kMonth, 25, "Jan 2024",
       "Feb 2024", "Jan 2026", "Jan 2024"},
  };
  for (const auto& c : cases) {
    const BarSpan span = BarSpanFor(c.period);
    EXPECT_EQ(span, c.span) << c.name;
    const std::vector<BarDays> bars = BarsOf(c.period, span);
    ASSERT_EQ(bars.size(), c.bars) << c.name;
    EXPECT_EQ(BarLabel(bars[0], span), c.firstLabel) << c.name;
    if (bars.size() > 1) {
      EXPECT_EQ(BarLabel(bars[1], span), c.secondLabel) << c.name;
    }
    EXPECT_EQ(BarLabel(bars.back(), span), c.lastLabel) << c.name;
    EXPECT_EQ(BarTickLabel(bars[0], span), c.firstTick) << c.name;

    EXPECT_EQ(bars.front().firstDay, c.period.firstDay) << c.name;
    EXPECT_EQ(bars.back().lastDay, c.period.lastDay) << c.name;
    for (size_t i = 0; i < bars.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(bars[i].firstDay, bars[i - 1].lastDay + 1) << c.name << " bar " << i;
      }
      for (int32_t day = bars[i].firstDay; day <= bars[i].lastDay; ++day) {
        ASSERT_EQ(BarIndexOf(c.period, span, day), i) << c.name << " " << JulianToDateText(day);
      }
    }
  }
}

TEST(ReportPeriod, WeeksRunFromMondayAndMonthsFromTheFirst) {
  const ReportPeriod weeks{Day(2026, 1, 1), Day(2026, 4, 1)};
  for (const BarDays& bar : BarsOf(weeks, BarSpan::kWeek)) {
    if (bar.firstDay != weeks.firstDay) {
      EXPECT_EQ(bar.firstDay % 7, 0) << JulianToDateText(bar.firstDay);
    }
  }
  const ReportPeriod months{Day(2024, 1, 1), Day(2026, 12, 31)};
  for (const BarDays& bar : BarsOf(months, BarSpan::kMonth)) {
    EXPECT_EQ(DateOfJulianDay(bar.firstDay).day, 1);
    EXPECT_EQ(DateOfJulianDay(bar.lastDay + 1).day, 1);
  }
  EXPECT_FALSE(IsShownDay(0));
  EXPECT_TRUE(IsShownDay(Day(2027, 1, 2)));
}

}  // namespace
}  // namespace shiptab

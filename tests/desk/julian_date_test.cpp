// Julian Day Numbers both ways and the "MM-DD-YYYY" text form.
#include "desk/julian_date.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shiptab {
namespace {

// Checks the date conversions from four sides: known days in both directions, an unbroken walk
// through four centuries, the text forms accepted or refused, and numbers outside the calendar.
// Day numbers are the common ground, with 0 standing for text that is no date.
TEST(JulianDateTest, KnownDaysAndTheirTexts) {
  struct Case {
    CalendarDate date;
    int32_t number;
    const char* text;
  };
  // The last two cases are the ends of the supported range, years 1 and 9999.
  const std::vector<Case> cases = {
      {{1993, 7, 4}, 2449173, "07-04-1993"},  {{2000, 1, 1}, 2451545, "01-01-2000"},
      {{2000, 2, 29}, 2451604, "02-29-2000"}, {{1900, 3, 1}, 2415080, "03-01-1900"},
      {{1999, 12, 31}, 2451544, "12-31-1999"}, {{2049, 12, 31}, 2469807, "12-31-2049"},
      {{1, 1, 1}, 1721426, "01-01-0001"},      {{9999, 12, 31}, 5373484, "12-31-9999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JulianDayNumber(c.date), c.number) << c.text;
    CalendarDate back = DateOfJulianDay(c.number);
    EXPECT_EQ(FormatDateText(back), c.text) << c.number;
    EXPECT_EQ(JulianToDateText(c.number), c.text) << c.number;
    EXPECT_EQ(DateTextToJulian(c.text), c.number) << c.text;
  }
}

TEST(JulianDateTest, InverseHoldsForEveryDayOfFourCenturies) {
  // Starts on the day before the walk, so that its first day is held to the same rule as the
  // others.
  int32_t previous = JulianDayNumber({1899, 12, 31});
  for (int year = 1900; year < 2300; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        CalendarDate date{year, month, day};
        std::string text = FormatDateText(date);
        CalendarDate parsed;
        // Every month is tried up to day 31 and the parser sorts out the days that do not exist. A
        // real day refused by mistake would leave a gap, and the next day's number would no longer
        // be previous + 1.
        if (!ParseDateText(text, parsed)) continue;  // no such day
        int32_t number = JulianDayNumber(date);
        ASSERT_EQ(number, previous + 1) << text << ": days follow each other";
        CalendarDate back = DateOfJulianDay(number);
        ASSERT_TRUE(back.year == year && back.month == month && back.day == day) << text;
        previous = number;
      }
    }
  }
}

TEST(JulianDateTest, TwoDigitYearsAndTextForms) {
  struct Case {
    const char* text;
    int32_t number;  // 0: not a date
  };
  // Two-digit years up to 49 fall in the 2000s and from 50 in the 1900s. Years of three or five
  // digits are refused, as are slashes and trailing characters, while single-digit months and days
  // and surrounding blanks pass. 1900 and 2100 have no 29 February.
  const std::vector<Case> cases = {
      {"07-04-93", 2449173},       {"01-01-00", 2451545},    {"12-31-49", 2469807},
      {"01-01-50", JulianDayNumber({1950, 1, 1})},           {"7-4-1993", 2449173},
      {"  07-04-1993  ", 2449173}, {"02-29-1996", JulianDayNumber({1996, 2, 29})},
      {"02-30-1996", 0},           {"02-29-1900", 0},        {"02-29-2100", 0},
      {"13-01-1993", 0},           {"00-10-1993", 0},        {"04-31-1993", 0},
      {"19-39-2999", 0},           {"07-04-993", 0},         {"07/04/1993", 0},
      {"07-04-1993x", 0},          {"", 0},                  {"  -  -    ", 0},
      {"007-04-1993", 0},          {"07-04-19934", 0},       {"07-00-1993", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTextToJulian(c.text), c.number) << "'" << c.text << "'";
  }
  // A refused text must leave the caller's date as it was.
  CalendarDate untouched{1, 2, 3};
  EXPECT_FALSE(ParseDateText("02-30-1996", untouched));
  EXPECT_EQ(untouched.year, 1);
}

TEST(JulianDateTest, NumbersThatAreNoDateFormatAsZeros) {
  EXPECT_EQ(JulianToDateText(0), "00-00-0000");
  EXPECT_EQ(JulianToDateText(-5), "00-00-0000");
  // One below 1721426, the first day of year 1; the next line is one above 5373484, the last day
  // of 9999.
  EXPECT_EQ(JulianToDateText(1721425), "00-00-0000");
  EXPECT_EQ(JulianToDateText(5373485), "00-00-0000");
}

}  // namespace
}  // namespace shiptab

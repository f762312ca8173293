// The text forms of exchanged values: code page 437 text and UTF-8 both
// ways with refusal by name, amounts, flags, dates and whole numbers.
#include <gtest/gtest.h>

#include <string>

#include "exchange/cp437_text.h"
#include "exchange/value_formats.h"

namespace shiptab {
namespace {

// These tests check the conversions between stored values and their text in exchanged files,
// mostly by tables of cases. The converters that read text return whether they accepted it and
// fill either a value or a reason, so the loops compare the value after success and the reason
// after a refusal. Text and the formula guard are checked in both directions, because what is
// written out must come back as the same bytes. The tests share no state and can run in any order.
TEST(Cp437Text, EveryByteGoesOutAndComesBack) {
  std::string all;
  // Byte 0 is left out. The counter is an int because a char could not reach 256 and the loop
  // would not end.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp437TextToUtf8(all);
  std::string back, refusal;
  ASSERT_TRUE(Utf8ToCp437Text(utf8, back, refusal)) << refusal;
  EXPECT_EQ(back, all);
}

TEST(Cp437Text, LettersSignsAndFramesBothWays) {
  // The split literals are needed: a hex escape takes in every hex digit that follows, so "\x9C5"
  // would be read as one escape and not as £ and 5.
  const struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"ACME INC", "ACME INC"},
      {"CAF\x90", "CAF\xC3\x89"},              // É
      {"\x9C" "5", "\xC2\xA3" "5"},            // £5
      {"M\x9ANCHEN", "M\xC3\x9CNCHEN"},        // Ü
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // ╔═╗
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437TextToUtf8(c.bytes), c.utf8);
    std::string back, refusal;
    EXPECT_TRUE(Utf8ToCp437Text(c.utf8, back, refusal)) << refusal;
    EXPECT_EQ(back, c.bytes);
  }
}

TEST(Cp437Text, CharactersTheCodePageLacksAreRefusedByName) {
  // A valid character is refused by its code point, with its name where the converter has one;
  // U+4E2D and U+1F4E6 show the form without. Malformed input is refused by the byte where the bad
  // sequence starts: in "AB" E2 82 that is E2, not the last byte.
  const struct {
    std::string utf8;
    std::string refusal;
  } cases[] = {
      {"PRICE \xE2\x82\xAC" "5", "U+20AC EURO SIGN is not in code page 437"},
      {"O\xE2\x80\x99NEIL", "U+2019 RIGHT SINGLE QUOTATION MARK is not in code page 437"},
      {"LINE\nBREAK", "U+000A LINE FEED (LF) is not in code page 437"},
      {"TAB\tHERE", "U+0009 CHARACTER TABULATION is not in code page 437"},
      {"\xC3\x80" "LA", "U+00C0 LATIN CAPITAL LETTER A WITH GRAVE is not in code page 437"},
      {"\xC3\xB8", "U+00F8 LATIN SMALL LETTER O WITH STROKE is not in code page 437"},
      {"\xE4\xB8\xAD", "U+4E2D is not in code page 437"},
      {"\xF0\x9F\x93\xA6", "U+1F4E6 is not in code page 437"},
      {"CAF\xC9", "byte 0xC9 is not UTF-8"},                 // Latin-1, not UTF-8
      {"\xC0\xAF", "byte 0xC0 is not UTF-8"},                // overlong
      {"\xED\xA0\x80", "byte 0xED is not UTF-8"},            // surrogate
      {"AB\xE2\x82", "byte 0xE2 is not UTF-8"},              // cut short
  };
  for (const auto& c : cases) {
    std::string bytes, refusal;
    EXPECT_FALSE(Utf8ToCp437Text(c.utf8, bytes, refusal)) << c.refusal;
    EXPECT_EQ(refusal, c.refusal);
  }
}

TEST(ValueFormats, MoneyOutAndIn) {
  // Amounts are whole numbers of ten-thousandths, so 125000 is 12.50. Two decimals are written
  // when the rest is whole cents, otherwise four: 1234 gives 0.1234.
  EXPECT_EQ(FormatMoney(0), "0.00");
  EXPECT_EQ(FormatMoney(125000), "12.50");
  EXPECT_EQ(FormatMoney(-2500), "-0.25");
  EXPECT_EQ(FormatMoney(99999900), "9999.99");
  EXPECT_EQ(FormatMoney(1234), "0.1234");  // parts of a cent are kept
  // The lowest value has no positive counterpart in 64 bits, so a formatter that simply negates a
  // negative amount would overflow here.
  EXPECT_EQ(FormatMoney(INT64_MIN), "-922337203685477.5808");

  // Missing decimals are filled up to four: "12.345" is 123450 and ".75" is 7500. Eleven digits
  // before the point are accepted and twelve are too large. Parts of a cent pass here; the
  // shipment import refuses them itself for COD.
  const struct {
    const char* text;
    bool ok;
    Currency amount;
    const char* reason;
  } cases[] = {
      {"12.50", true, 125000, ""},     {"12", true, 120000, ""},
      {"12.5", true, 125000, ""},      {".75", true, 7500, ""},
      {"-3.00", true, -30000, ""},     {" 7.25 ", true, 72500, ""},
      {"0.1234", true, 1234, ""},      {"99999999999.9999", true, 999999999999999, ""},
      {"12.345", true, 123450, ""},
      {"", false, 0, "an amount is needed"},
      {"$12.50", false, 0, "\"$12.50\" is not an amount (write it as 1234.50)"},
      {"1,250.00", false, 0, "\"1,250.00\" is not an amount (write it as 1234.50)"},
      {"+5", false, 0, "\"+5\" is not an amount (write it as 1234.50)"},
      {"12.50x", false, 0, "\"12.50x\" is not an amount (write it as 1234.50)"},
      {"-", false, 0, "\"-\" is not an amount (write it as 1234.50)"},
      {"1.23456", false, 0, "\"1.23456\" has more than four decimal places"},
      {"123456789012", false, 0, "\"123456789012\" is too large an amount"},
  };
  for (const auto& c : cases) {
    // Starts at -1, which no accepted case expects, so a parser that returns true without setting
    // the amount is caught.
    Currency amount = -1;
    std::string reason;
    EXPECT_EQ(ParseMoney(c.text, amount, reason), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(amount, c.amount) << c.text;
    } else {
      EXPECT_EQ(reason, c.reason) << c.text;
    }
  }
}

TEST(ValueFormats, FormulaGuardBothWays) {
  // An apostrophe goes before text that starts with =, +, -, @, a tab or a carriage return, which
  // a spreadsheet could take for a formula. Text that already has apostrophes before such a
  // character gets one more: if '=X were written as it is, reading it back would strip it to =X.
  // 'PLAIN needs none and stays.
  const struct {
    const char* stored;
    const char* written;
  } cases[] = {
      {"=1+2", "'=1+2"},   {"+1 555", "'+1 555"}, {"-5 MAIN", "'-5 MAIN"}, {"@A1", "'@A1"},
      {"\tTAB", "'\tTAB"}, {"\rCR", "'\rCR"},     {"'=X", "''=X"},         {"''-", "'''-"},
      {"'PLAIN", "'PLAIN"}, {"'", "'"},           {"A=B", "A=B"},          {"", ""},
      {"12.50", "12.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GuardFormula(c.stored), c.written) << c.stored;
    EXPECT_EQ(UnguardFormula(c.written), c.stored) << c.written;
  }
}

TEST(ValueFormats, FlagsDatesAndNumbers) {
  EXPECT_EQ(FormatFlag(1), "Y");
  // Any nonzero number counts as set, not just 1.
  EXPECT_EQ(FormatFlag(-7), "Y");
  EXPECT_EQ(FormatFlag(0), "N");
  for (const char* yes : {"Y", "y", " Y"}) {
    // Starts as the opposite of the expected value, here and for N below, so the parser must
    // really write it.
    bool v = false;
    std::string reason;
    EXPECT_TRUE(ParseFlag(yes, v, reason) && v) << yes;
  }
  for (const char* no : {"N", "n"}) {
    bool v = true;
    std::string reason;
    EXPECT_TRUE(ParseFlag(no, v, reason) && !v) << no;
  }
  for (const char* bad : {"", "YES", "1", "T"}) {
    bool v = false;
    std::string reason;
    EXPECT_FALSE(ParseFlag(bad, v, reason)) << bad;
    EXPECT_EQ(reason, "\"" + std::string(bad) + "\" is not Y or N");
  }

  EXPECT_EQ(FormatIsoDate({1993, 7, 4}), "1993-07-04");
  EXPECT_EQ(FormatIsoDate({2000, 1, 1}), "2000-01-01");
  // 2000 is a leap year as a multiple of 400 and 1900 is not, so the same day is accepted in one
  // and refused in the other. Year 0 is refused, and so are months and days without their leading
  // zero.
  const struct {
    const char* text;
    bool ok;
    CalendarDate date;
  } dates[] = {
      {"1993-07-04", true, {1993, 7, 4}}, {"2000-02-29", true, {2000, 2, 29}},
      {"2024-02-29", true, {2024, 2, 29}}, {"1900-02-29", false, {}},
      {"2023-02-29", false, {}},           {"2023-04-31", false, {}},
      {"2023-13-01", false, {}},           {"2023-00-10", false, {}},
      {"0000-01-01", false, {}},           {"07-04-1993", false, {}},
      {"1993-7-4", false, {}},             {"1993/07/04", false, {}},
  };
  for (const auto& d : dates) {
    CalendarDate date;
    std::string reason;
    EXPECT_EQ(ParseIsoDate(d.text, date, reason), d.ok) << d.text;
    if (d.ok) {
      EXPECT_EQ(date.year, d.date.year);
      EXPECT_EQ(date.month, d.date.month);
      EXPECT_EQ(date.day, d.date.day);
    }
  }

  // The limits are 1 and 70, so 70, 71 and 0 test the edges. -1 is read as a number and refused
  // for its range, while "2.0" is refused for its form.
  const struct {
    const char* text;
    bool ok;
    int64_t value;
    const char* reason;
  } numbers[] = {
      {"70", true, 70, ""},
      {" 2 ", true, 2, ""},
      {"71", false, 0, "71 is not between 1 and 70"},
      {"0", false, 0, "0 is not between 1 and 70"},
      {"-1", false, 0, "-1 is not between 1 and 70"},
      {"2.0", false, 0, "\"2.0\" is not a whole number"},
      {"two", false, 0, "\"two\" is not a whole number"},
      {"", false, 0, "a number is needed"},
  };
  for (const auto& n : numbers) {
    int64_t value = -1;
    std::string reason;
    EXPECT_EQ(ParseWholeNumber(n.text, 1, 70, value, reason), n.ok) << n.text;
    if (n.ok) {
      EXPECT_EQ(value, n.value);
    } else {
      EXPECT_EQ(reason, n.reason);
    }
  }
}

}  // namespace
}  // namespace shiptab

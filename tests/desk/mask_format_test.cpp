// FormatWithMask as a table of masks, values and the text they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/mask_format.h"

namespace shiptab {
namespace {

constexpr Currency Amount(int64_t tenThousandths) { return tenThousandths; }

struct Case {
  const char* mask;
  std::vector<MaskValue> values;
  const char* expected;
};

TEST(FormatWithMaskTest, Table) {
  const std::vector<Case> cases{
      // The examples of the masks' rules.
      {"####.##", {Money(Amount(125000))}, "  12.50"},
      {"##", {7}, " 7"},
      {".##", {Money(Amount(2500))}, ".25"},
      {".##", {Money(Amount(12500))}, "%1.25"},
      {"PAGE ##", {7}, "PAGE  7"},
      {"PAGE ##", {100}, "PAGE %100"},
      // Zero and the digit before the point.
      {"##.##", {Money(Amount(2500))}, " 0.25"},
      {"##", {0}, " 0"},
      {"####.##", {Money(0)}, "   0.00"},
      {".##", {Money(0)}, ".00"},
      // Negative values take a position for the sign.
      {"####.##", {Money(Amount(-125000))}, " -12.50"},
      {"##", {-7}, "-7"},
      {"##", {-10}, "%-10"},
      {"#.##", {Money(Amount(-2500))}, "%-0.25"},
      {"###", {Money(Amount(-4000))}, "  0"},  // rounds to zero: no sign
      {"###", {Money(Amount(-5000))}, " -1"},
      {".##", {Money(Amount(-40))}, ".00"},  // rounds to zero: no sign
      // Rounding, halves away from zero.
      {"###.##", {Money(Amount(12345))}, "  1.23"},
      {"###.##", {Money(Amount(12350))}, "  1.24"},
      {"###.##", {Money(Amount(-12350))}, " -1.24"},
      {"###.##", {Money(Amount(12349))}, "  1.23"},
      {"##", {Money(Amount(25000))}, " 3"},
      {"##", {Money(Amount(-25000))}, "-3"},
      {"##", {Money(Amount(24999))}, " 2"},
      {"#.#", {Money(Amount(99500))}, "%10.0"},  // the carry widens the text
      {"##.####", {Money(Amount(12345))}, " 1.2345"},
      {"#.######", {Money(Amount(12345))}, "1.234500"},
      // Whole numbers in fields with decimals.
      {"###.##", {42}, " 42.00"},
      {"######.##", {MaskValue::Whole(123456789)}, "%123456789.00"},
      // Several fields, literal text, and running out of values.
      {"#####.##  #####.##", {Money(Amount(10000)), Money(Amount(20000))}, "    1.00      2.00"},
      {"EXTRA VALUE UNITS ### AT .## TOTALS #####.##",
       {3, Money(Amount(3500)), Money(Amount(10500))},
       "EXTRA VALUE UNITS   3 AT .35 TOTALS     1.05"},
      {"#####      #####     ######.##  ##### ######.##", {1, 2, Money(Amount(30000))},
       "    1          2          3.00  "},
      {"NUMBER OF GROUNDTRAC PACKAGES #####", {}, "NUMBER OF GROUNDTRAC PACKAGES "},
      {"## AND ##", {5}, " 5 AND "},
      {"NO FIELDS HERE.", {1}, "NO FIELDS HERE."},
      {"## ##", {1, 2, 3}, " 1  2"},  // values beyond the last field are ignored
      {"TOTAL: ##.", {12}, "TOTAL: 12."},
      {"A.B ##", {9}, "A.B  9"},
      {"", {1}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatWithMask(c.mask, c.values), c.expected) << "mask \"" << c.mask << "\"";
  }
}

TEST(FormatWithMaskTest, VariadicFormTakesNarrowIntegersAndLeFields) {
  Le16 zone;
  zone = 22;
  Le32 pickup;
  pickup = 12345678;
  const int16_t pieces = 3;
  EXPECT_EQ(FormatWithMask(" ## ## ########", zone, pieces, pickup), " 22  3 12345678");
  EXPECT_EQ(FormatWithMask("#######.##", Money(INT64_MAX)), "%922337203685477.58");
  EXPECT_EQ(FormatWithMask("##", MaskValue::Whole(INT64_MIN)), "%-9223372036854775808");
}

}  // namespace
}  // namespace shiptab

// The state codes: exactly the two-letter codes, upper case, no blanks.
#include "desk/state_codes.h"

#include <gtest/gtest.h>

namespace shiptab {
namespace {

TEST(IsStateCodeTest, ExactTwoLetterCodesOnly) {
  struct Case {
    const char* code;
    int16_t expected;
  } cases[] = {
      {"PR", 1}, {"DC", 1}, {"AL", 1}, {"WY", 1}, {"CA", 1}, {"NY", 1}, {"ca", 0},
      {"XX", 0}, {"CA ", 0}, {"", 0}, {"C", 0},  {"ZA", 0},  {"KA", 0}, {"LA", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStateCode(c.code), c.expected) << '"' << c.code << '"';
}

}  // namespace
}  // namespace shiptab

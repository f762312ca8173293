// Counts and amounts with thousands marked.
#include "report/number_text.h"

#include <cstdio>

namespace shiptab {

// Turns counts and amounts into text by taking the magnitude as unsigned, grouping its digits in
// threes here and putting the sign and fraction on afterwards.
std::string GroupedDigits(uint64_t whole) {
  const std::string digits = std::to_string(whole);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234 gets one at i =
    // 1.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string CountText(int64_t count) {
  // Negating as unsigned keeps the smallest int64_t from overflowing.
  const uint64_t size = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  return (count < 0 ? "-" : "") + GroupedDigits(size);
}

std::string AmountText(Currency amount) {
  const bool negative = amount < 0;
  const uint64_t size = negative ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  const uint64_t fraction = size % static_cast<uint64_t>(kCurrencyUnit);
  char places[8];
  // Whole cents print two places, a fraction of 5600 as "56"; 5650 prints all four.
  if (fraction % 100 == 0) {
    std::snprintf(places, sizeof places, "%02u", static_cast<unsigned>(fraction / 100));
  } else {
    std::snprintf(places, sizeof places, "%04u", static_cast<unsigned>(fraction));
  }
  return (negative ? "-" : "") + GroupedDigits(size / static_cast<uint64_t>(kCurrencyUnit)) + "." + places;
}

}  // namespace shiptab

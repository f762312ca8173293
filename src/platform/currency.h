// The money amount of every record, screen and report: `Currency`, the
// amount times 10,000 in 64 bits, exact under addition. A plain value type
// for the record layouts and the toolkit's money field alike; relies on
// nothing.
#pragma once

#include <cstdint>

namespace shiptab {

// A money amount: the amount times 10,000, exact under addition.
using Currency = int64_t;
constexpr Currency kCurrencyUnit = 10000;

}  // namespace shiptab

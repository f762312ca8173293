// The two-letter codes of the US states, DC and PR, as the entry form, the
// customer form, the shipper number screen and the customer import check
// them. Pure; relies on nothing.
#pragma once

#include <cstdint>
#include <string>

namespace shiptab {

// 1 when `code` is exactly one of the 52 two-letter codes of the US states,
// DC and PR (upper case, no blanks), else 0.
int16_t IsStateCode(const std::string& code);

}  // namespace shiptab

// Numbers as the report writes them: counts and amounts with their
// thousands marked ("1,234,567", "1,234.56"). Pure formatting.
#pragma once

#include <cstdint>
#include <string>

#include "records/field_types.h"

namespace shiptab {

// The digits of `whole` with a comma between each group of three.
std::string GroupedDigits(uint64_t whole);

// "1,234,567", "-12".
std::string CountText(int64_t count);

// "1,234.56": an amount in dollars and cents; four places where it holds
// parts of a cent, as the export writes it.
std::string AmountText(Currency amount);

}  // namespace shiptab

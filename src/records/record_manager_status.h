// Every status value a record manager request can return, named in one place.
// 0, 3, 9 and 20 are the ones the programs act on; the others are failures
// the record manager reports of its own.
#pragma once

#include <cstdint>

namespace shiptab {
namespace rm_status {
constexpr int16_t kSuccess = 0;
constexpr int16_t kFileNotOpen = 3;          // the keyword layer has no slot of that name
constexpr int16_t kEndOfFile = 9;            // a read found no record in that direction
constexpr int16_t kNotLoaded = 20;           // no record manager answers
}  // namespace rm_status
}  // namespace shiptab

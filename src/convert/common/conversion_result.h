// What a conversion utility reports when it ends: whether it went through,
// how many records it copied and left out, and the closing message for the
// screen. Touches nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace shiptab {

struct ConversionResult {
  bool completed = false;  // false: the utility stopped; see `message`
  uint32_t copied = 0;     // records written to the new file
  uint32_t leftOut = 0;    // records the new file refused or that did not fit
  std::string message;     // the closing lines, each ending in a newline

  // The program's exit status: 0 when the conversion went through.
  int exitStatus() const { return completed ? 0 : 1; }
};

// The result of a utility that stopped with `message`.
inline ConversionResult StoppedWith(std::string message) {
  ConversionResult result;
  result.message = std::move(message);
  return result;
}

}  // namespace shiptab

// Small helpers shared by the field editors, lists and dialogs of the
// toolkit: reading a key while ignoring the mouse, taking key texts apart,
// trimming blanks and the rounding the box layouts use. No state; relies on
// the toolkit's input layer only.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/keymap.h"
#include "ui/input.h"
#include "ui/window_record.h"

namespace shiptab {
namespace widget {

// Alt-letter scan codes the editors act on.
constexpr uint8_t kAltB = 48, kAltC = 46, kAltD = 32, kAltL = 38, kAltR = 19;

// Blocks until a key is pressed and returns its key text; mouse presses are
// waited out (until released) and otherwise ignored.
inline std::string WaitKey(WindowRecord& record) {
  std::string key;
  for (;;) {
    WaitKeyOrMouse(record, key);
    if (!key.empty()) return key;
    WaitMouseRelease();
  }
}

// True for a key without a character (key text: character 0 and a scan code).
inline bool IsExtended(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }
// The scan code of an extended key, 0 for a character key.
inline uint8_t ScanOf(const std::string& key) {
  return IsExtended(key) ? static_cast<uint8_t>(key[1]) : 0;
}
// The character of a character key, 0 for an extended key.
inline uint8_t CharOf(const std::string& key) {
  return key.size() == 1 ? static_cast<uint8_t>(key[0]) : 0;
}

// `text` without leading and trailing blanks.
inline std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// `text` without trailing blanks.
inline std::string TrimRight(const std::string& text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? "" : text.substr(0, last + 1);
}

// `text` cut or blank-padded to `length` characters.
inline std::string FitTo(std::string text, int length) {
  text.resize(static_cast<size_t>(length < 0 ? 0 : length), ' ');
  return text;
}

// numerator / 2 rounded to the nearest integer, halves to even (the
// rounding of the PC's integer conversion).
inline int HalfRoundedEven(int numerator) {
  const int q = numerator >= 0 ? numerator / 2 : -((-numerator) / 2);
  if (numerator % 2 == 0) return q;
  // An exact half: q or q +/- 1, whichever is even.
  const int other = numerator > 0 ? q + 1 : q - 1;
  return q % 2 == 0 ? q : other;
}

}  // namespace widget
}  // namespace shiptab

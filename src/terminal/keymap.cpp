// Scan codes of the US PC keyboard.
#include "terminal/keymap.h"

#include <cctype>

namespace shiptab {

uint8_t ScanCodeForCharacter(uint8_t c) {
  static const char* const kRows[] = {
      // Scan codes 2 to 13, 16 to 27, 30 to 41, 43 to 53: each string lists the
      // unshifted then shifted characters of consecutive keys.
      "1!2@3#4$5%6^7&8*9(0)-_=+",  // 2..13
      "qQwWeErRtTyYuUiIoOpP[{]}",  // 16..27
      "aAsSdDfFgGhHjJkKlL;:'\"`~", // 30..41
      "\\|zZxXcCvVbBnNmM,<.>/?",   // 43..53
  };
  static const uint8_t kFirst[] = {2, 16, 30, 43};
  if (c == ' ') return 57;
  if (c == 27) return 1;
  if (c == 8) return 14;
  if (c == 9) return 15;
  if (c == 13 || c == 10) return 28;
  for (int r = 0; r < 4; ++r) {
    const char* s = kRows[r];
    for (int i = 0; s[i] != '\0'; ++i) {
      if (static_cast<uint8_t>(s[i]) == c) return static_cast<uint8_t>(kFirst[r] + i / 2);
    }
  }
  return 0;
}

}  // namespace shiptab

// PC keyboard facts shared by the console back ends: the scan codes of the
// keys the system acts on and the scan code of each printable character on a
// US keyboard (the key that types it). Pure data, no state.
#pragma once

#include <cstdint>

namespace shiptab {

namespace scan {
constexpr uint8_t kEsc = 1, kBackspace = 14, kTab = 15, kEnter = 28;
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                  kF9 = 67, kF10 = 68;
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                  kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
}  // namespace scan

// The scan code of the key that types `character` (either case, shifted or
// not), or 0 when no key of a US keyboard types it.
uint8_t ScanCodeForCharacter(uint8_t character);

// The scan code that Alt with the key typing `character` gives: the key's own
// scan code (letters, digits and the punctuation of the menu hot keys), or 0.
inline uint8_t AltScanCode(uint8_t character) { return ScanCodeForCharacter(character); }

}  // namespace shiptab

// Code page 437, the character set of the PC text screen, and its Unicode
// equivalents: the glyph of every one of the 256 codes as the PC draws it
// (the control range 1-31 and 127 included: ☺ ☻ ♥ ... ⌂), the way back from
// a typed Unicode character to its code, and a plain ASCII stand-in for
// terminals that cannot show Unicode. Pure data, no state, no locale.
#pragma once

#include <cstdint>
#include <string>

namespace shiptab {

// The Unicode character the PC shows for `code`. Code 0 shows as a blank
// (U+0020) and code 255 as a no-break space (U+00A0); every other code has
// its own character, so the 256 results are distinct but for 0 and 32.
char32_t Cp437ToUnicode(uint8_t code);

// The UTF-8 bytes of Cp437ToUnicode(code).
std::string Cp437ToUtf8(uint8_t code);

// The code page 437 code of `character`, or -1 when the code page has no
// such character. A blank gives 32, never 0.
int UnicodeToCp437(char32_t character);

// An ASCII character that looks like `code` (box lines become - | +, shades
// and blocks #, accented letters their base letter, other glyphs a close
// sign or '?'), for terminals without a UTF-8 locale. Codes 32-126 are
// themselves; the result is always printable ASCII.
char Cp437ToAscii(uint8_t code);

// The capital of `code` where code page 437 has one: a-z and the accented
// small letters whose capital is in the code page (é É, ü Ü, ñ Ñ, ç Ç,
// ä Ä, å Å, æ Æ, ö Ö); every other code is itself.
uint8_t Cp437ToUpper(uint8_t code);

// `text` (code page 437 bytes) with every letter made a capital as
// Cp437ToUpper does.
std::string Cp437ToUpper(std::string text);

}  // namespace shiptab

// Text of the record files as UTF-8 and back, for data that leaves or enters
// the system as CSV. The files keep their text in code page 437, one byte a
// character; every byte is written out as the character the PC screen shows
// for it, and a character comes back in only when the code page has it:
// anything else (the euro sign, a typographic quote, a line break) is
// refused with its Unicode name, never dropped or replaced. Pure functions
// over the table of platform/cp437.h; no state.
#pragma once

#include <string>
#include <string_view>

namespace shiptab {

// The code point and, where known, the Unicode name of `character`, as a
// message shows it: "U+20AC EURO SIGN", "U+000A LINE FEED (LF)"; a
// character without a name in our table gives its code point alone
// ("U+4E2D").
std::string DescribeCharacter(char32_t character);

// The UTF-8 text of code page 437 bytes: each byte becomes the character the
// screen shows for it (Cp437ToUtf8), so that the result can be read back by
// Utf8ToCp437Text into the same bytes. A zero byte, which no text field
// holds before its end, becomes a blank.
std::string Cp437TextToUtf8(std::string_view bytes);

// The code page 437 bytes of UTF-8 text, in `bytes`. Returns false, with
// `refusal` naming the first character that cannot be stored ("U+20AC EURO
// SIGN is not in code page 437") or the first byte that is not UTF-8 ("byte
// 0xE9 is not UTF-8"), and `bytes` unspecified.
bool Utf8ToCp437Text(std::string_view utf8, std::string& bytes, std::string& refusal);

}  // namespace shiptab

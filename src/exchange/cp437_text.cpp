// UTF-8 <-> code page 437 for exchanged text, and the names of the
// characters that are refused.
#include "exchange/cp437_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace shiptab {
namespace {

// Text is converted between UTF-8 and code page 437 in both directions, and what cannot be
// converted is described in words. On the way in, Utf8ToCp437Text copies printable ASCII directly,
// decodes anything else with DecodeUtf8 and looks the character up in the code page. The first
// failure stops the conversion and produces a refusal, for which DescribeCharacter takes a name
// from the tables below. The way out has no refusal. The tables are constant and the functions
// share no other state. This first table is indexed by the control code itself, 0 to 31.
constexpr const char* kControlNames[32] = {
    "NULL", "START OF HEADING", "START OF TEXT", "END OF TEXT", "END OF TRANSMISSION",
    "ENQUIRY", "ACKNOWLEDGE", "BELL", "BACKSPACE", "CHARACTER TABULATION",
    "LINE FEED (LF)", "LINE TABULATION", "FORM FEED (FF)", "CARRIAGE RETURN (CR)",
    "SHIFT OUT", "SHIFT IN", "DATA LINK ESCAPE", "DEVICE CONTROL ONE", "DEVICE CONTROL TWO",
    "DEVICE CONTROL THREE", "DEVICE CONTROL FOUR", "NEGATIVE ACKNOWLEDGE", "SYNCHRONOUS IDLE",
    "END OF TRANSMISSION BLOCK", "CANCEL", "END OF MEDIUM", "SUBSTITUTE", "ESCAPE",
    "INFORMATION SEPARATOR FOUR", "INFORMATION SEPARATOR THREE", "INFORMATION SEPARATOR TWO",
    "INFORMATION SEPARATOR ONE"};

// U+00A0 to U+00BF.
constexpr const char* kLatin1Signs[32] = {
    "NO-BREAK SPACE", "INVERTED EXCLAMATION MARK", "CENT SIGN", "POUND SIGN",
    "CURRENCY SIGN", "YEN SIGN", "BROKEN BAR", "SECTION SIGN", "DIAERESIS", "COPYRIGHT SIGN",
    "FEMININE ORDINAL INDICATOR", "LEFT-POINTING DOUBLE ANGLE QUOTATION MARK", "NOT SIGN",
    "SOFT HYPHEN", "REGISTERED SIGN", "MACRON", "DEGREE SIGN", "PLUS-MINUS SIGN",
    "SUPERSCRIPT TWO", "SUPERSCRIPT THREE", "ACUTE ACCENT", "MICRO SIGN", "PILCROW SIGN",
    "MIDDLE DOT", "CEDILLA", "SUPERSCRIPT ONE", "MASCULINE ORDINAL INDICATOR",
    "RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK", "VULGAR FRACTION ONE QUARTER",
    "VULGAR FRACTION ONE HALF", "VULGAR FRACTION THREE QUARTERS", "INVERTED QUESTION MARK"};

// U+00C0 to U+00DF; U+00E0 to U+00FF are the small letters of the same rows.
constexpr const char* kLatin1Letters[32] = {
    "A WITH GRAVE", "A WITH ACUTE", "A WITH CIRCUMFLEX", "A WITH TILDE", "A WITH DIAERESIS",
    "A WITH RING ABOVE", "AE", "C WITH CEDILLA", "E WITH GRAVE", "E WITH ACUTE",
    "E WITH CIRCUMFLEX", "E WITH DIAERESIS", "I WITH GRAVE", "I WITH ACUTE",
    "I WITH CIRCUMFLEX", "I WITH DIAERESIS", "ETH", "N WITH TILDE", "O WITH GRAVE",
    "O WITH ACUTE", "O WITH CIRCUMFLEX", "O WITH TILDE", "O WITH DIAERESIS", "",
    "O WITH STROKE", "U WITH GRAVE", "U WITH ACUTE", "U WITH CIRCUMFLEX", "U WITH DIAERESIS",
    "Y WITH ACUTE", "THORN", ""};

// Pairs a character with its full name. These codes are too scattered to index an array, so
// CharacterName searches the list from the start.
struct NamedCharacter {
  char32_t code;
  const char* name;
};

// Characters beyond Latin-1 that text from spreadsheets and word processors
// often carries.
constexpr NamedCharacter kOtherNames[] = {
    {0x007F, "DELETE"},
    {0x0131, "LATIN SMALL LETTER DOTLESS I"},
    {0x0141, "LATIN CAPITAL LETTER L WITH STROKE"},
    {0x0142, "LATIN SMALL LETTER L WITH STROKE"},
    {0x0152, "LATIN CAPITAL LIGATURE OE"},
    {0x0153, "LATIN SMALL LIGATURE OE"},
    {0x0160, "LATIN CAPITAL LETTER S WITH CARON"},
    {0x0161, "LATIN SMALL LETTER S WITH CARON"},
    {0x0178, "LATIN CAPITAL LETTER Y WITH DIAERESIS"},
    {0x017D, "LATIN CAPITAL LETTER Z WITH CARON"},
    {0x017E, "LATIN SMALL LETTER Z WITH CARON"},
    {0x0300, "COMBINING GRAVE ACCENT"},
    {0x0301, "COMBINING ACUTE ACCENT"},
    {0x0308, "COMBINING DIAERESIS"},
    {0x200B, "ZERO WIDTH SPACE"},
    {0x2010, "HYPHEN"},
    {0x2013, "EN DASH"},
    {0x2014, "EM DASH"},
    {0x2018, "LEFT SINGLE QUOTATION MARK"},
    {0x2019, "RIGHT SINGLE QUOTATION MARK"},
    {0x201A, "SINGLE LOW-9 QUOTATION MARK"},
    {0x201C, "LEFT DOUBLE QUOTATION MARK"},
    {0x201D, "RIGHT DOUBLE QUOTATION MARK"},
    {0x201E, "DOUBLE LOW-9 QUOTATION MARK"},
    {0x2022, "BULLET"},
    {0x2026, "HORIZONTAL ELLIPSIS"},
    {0x2028, "LINE SEPARATOR"},
    {0x2029, "PARAGRAPH SEPARATOR"},
    {0x20AC, "EURO SIGN"},
    {0x2116, "NUMERO SIGN"},
    {0x2122, "TRADE MARK SIGN"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
    {0xFFFD, "REPLACEMENT CHARACTER"},
};

// Gives the name of a character, or an empty string when no table has it, as for printable ASCII.
// The tables are indexed by the distance from the start of their range, so their order must not
// change.
std::string CharacterName(char32_t c) {
  if (c < 0x20) return kControlNames[c];
  if (c >= 0x80 && c < 0xA0) return "a C1 control character";
  if (c >= 0xA0 && c < 0xC0) return kLatin1Signs[c - 0xA0];
  // These four are answered before the letter ranges because they break the pairing of capital and
  // small letters. The table has empty names at their places, 0xD7 and 0xF7 sharing index 23, 0xDF
  // and 0xFF index 31.
  if (c == 0xD7) return "MULTIPLICATION SIGN";
  if (c == 0xF7) return "DIVISION SIGN";
  if (c == 0xDF) return "LATIN SMALL LETTER SHARP S";
  if (c == 0xFF) return "LATIN SMALL LETTER Y WITH DIAERESIS";
  if (c >= 0xC0 && c < 0xE0) return std::string("LATIN CAPITAL LETTER ") + kLatin1Letters[c - 0xC0];
  // 0xE9 gives index 9, "E WITH ACUTE", and so "LATIN SMALL LETTER E WITH ACUTE"; 0xC9 reaches the
  // same entry through the line above.
  if (c >= 0xE0 && c < 0x100) return std::string("LATIN SMALL LETTER ") + kLatin1Letters[c - 0xE0];
  for (const NamedCharacter& n : kOtherNames) {
    if (n.code == c) return n.name;
  }
  return "";
}

// Decodes one UTF-8 sequence at `text[at]`; returns its length, or 0 when the
// bytes there are not UTF-8 (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& out) {
  // Going through uint8_t keeps bytes from 0x80 up positive where char is signed. `at` must lie
  // inside the text, since the first byte is read without a test.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t b0 = byte(0);
  size_t length;
  char32_t c;
  if (b0 < 0x80) {
    out = b0;
    // `out` is set only on success, here and at the end.
    return 1;
  } else if (b0 >= 0xC2 && b0 < 0xE0) {
    // The lead byte gives the length and the top bits of the character. 0xC0 and 0xC1 could only
    // begin overlong forms, 0xF5 and above would exceed U+10FFFF, and 0x80 to 0xBF are
    // continuation bytes, so all of these fall through to the refusal.
    length = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    length = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 < 0xF5) {
    length = 4;
    c = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. For E2 82 AC, c goes from 0x02 to 0x82 to 0x20AC, the
    // euro sign.
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // The smallest character that needs this length; anything below it is an overlong form. E0 80 80
  // decodes to 0, which is less than 0x800, and is refused.
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  out = c;
  return length;
}

}  // namespace

std::string DescribeCharacter(char32_t character) {
  char code[16];
  // At least four hex digits, so U+00E9 keeps its zeros. Even eight digits fit in the buffer.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
  const std::string name = CharacterName(character);
  return name.empty() ? std::string(code) : std::string(code) + " " + name;
}

std::string Cp437TextToUtf8(std::string_view bytes) {
  std::string out;
  // Only a starting size: a code outside ASCII takes more than one byte in UTF-8, and the string
  // then grows.
  out.reserve(bytes.size());
  for (char b : bytes) {
    const uint8_t code = static_cast<uint8_t>(b);
    if (code >= 0x20 && code < 0x7F) {
      out.push_back(b);
    } else {
      // Control codes and 0x7F take this way too, not just the upper half of the code page.
      out += Cp437ToUtf8(code);
    }
  }
  return out;
}

// After a refusal `bytes` still holds the part converted so far, so it is to be used only when the
// result is true. `refusal` is left alone on success.
bool Utf8ToCp437Text(std::string_view utf8, std::string& bytes, std::string& refusal) {
  bytes.clear();
  bytes.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[at]);
    if (b >= 0x20 && b < 0x7F) {
      bytes.push_back(static_cast<char>(b));
      ++at;
      continue;
    }
    char32_t c = 0;
    const size_t length = DecodeUtf8(utf8, at, c);
    if (length == 0) {
      char text[48];
      // Names the byte at which the sequence starts, even if a later one is at fault. Latin-1 text
      // with 0xE9 followed by a comma is reported as byte 0xE9.
      std::snprintf(text, sizeof text, "byte 0x%02X is not UTF-8", static_cast<unsigned>(b));
      refusal = text;
      return false;
    }
    const int code = UnicodeToCp437(c);
    // A negative result means that the code page lacks the character. The euro sign is refused as
    // "U+20AC EURO SIGN is not in code page 437".
    if (code < 0) {
      refusal = DescribeCharacter(c) + " is not in code page 437";
      return false;
    }
    bytes.push_back(static_cast<char>(code));
    // Moves past the whole sequence: C3 A9 is two bytes of input but adds the single byte 0x82.
    at += length;
  }
  return true;
}

}  // namespace shiptab

// The code page 437 table and its reverse lookup.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace shiptab {
namespace {

// Code 0 to 31 and 128 to 255; 32 to 127 are ASCII but for 127 (⌂).
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0-7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8-15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16-23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24-31
};

// Indexed by code - 128; the number after each row is the code of its first entry. Code 130 is
// element 2, U+00E9.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176 shades, lines
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216 blocks from 219
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248
};

// Indexed directly by code 0 to 31: code 3, the heart, gives 'v'.
constexpr char kAsciiLow[] = " OOv***.#o#mfdd*><|!PS_|^v><L-^v";
// Indexed by code - 128, sixteen codes to a row. Code 196, the horizontal line, is element 68, the
// fifth character of the fifth row: '-'.
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof(kAsciiLow) == 33 && sizeof(kAsciiHigh) == 129);

// Unicode -> code, sorted by Unicode, for the reverse lookup.
using ReverseTable = std::array<std::pair<char32_t, uint8_t>, 255>;

// Code 0 is left out because it shares U+0020 with code 32; with both in the table, looking up a
// blank would find 0 first. The pairs sort by character, as the binary search needs.
ReverseTable BuildReverse() {
  ReverseTable table{};
  for (int code = 1; code < 256; ++code) {
    table[code - 1] = {Cp437ToUnicode(static_cast<uint8_t>(code)), static_cast<uint8_t>(code)};
  }
  std::sort(table.begin(), table.end());
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) {
  if (code < 32) return kLow[code];
  if (code == 127) return 0x2302;
  if (code < 128) return code;
  return kHigh[code - 128];
}

// Encodes by hand in one, two or three bytes, depending on the size of the character. Code 130
// (U+00E9) becomes C3 A9, and code 176 (U+2591) becomes E2 96 91.
std::string Cp437ToUtf8(uint8_t code) {
  char32_t u = Cp437ToUnicode(code);
  std::string s;
  if (u < 0x80) {
    s.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (u >> 6)));
    s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    // Every glyph of the code page lies in the Basic Multilingual Plane.
    s.push_back(static_cast<char>(0xE0 | (u >> 12)));
    s.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
  return s;
}

// The table is built on the first call and kept. Searching for the character paired with code 0,
// lower than any code stored, lands on its entry if there is one.
int UnicodeToCp437(char32_t character) {
  static const ReverseTable table = BuildReverse();
  auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(character, uint8_t{0}));
  // lower_bound stops at the next larger character when there is no match, so the character found
  // must still be compared.
  if (it == table.end() || it->first != character) return -1;
  return it->second;
}

char Cp437ToAscii(uint8_t code) {
  if (code < 32) return kAsciiLow[code];
  if (code == 127) return '^';
  if (code < 128) return static_cast<char>(code);
  return kAsciiHigh[code - 128];
}

uint8_t Cp437ToUpper(uint8_t code) {
  if (code >= 'a' && code <= 'z') return static_cast<uint8_t>(code - 'a' + 'A');
  if (code < 128) return code;
  // Latin-1's small letters sit 0x20 above their capitals (but for the
  // division sign and y with diaeresis, whose capital is elsewhere).
  const char32_t small = Cp437ToUnicode(code);
  // Greek letters fall outside this range and stay as they are, so code 229 (small sigma) does not
  // become 228.
  if (small < 0xE0 || small > 0xFE || small == 0xF7) return code;
  // Code 130 (U+00E9) looks up U+00C9 and gives 144. Code 133 (U+00E0) would need U+00C0, which
  // the code page lacks, so the -1 leaves it at 133.
  const int capital = UnicodeToCp437(small - 0x20);
  return capital < 0 ? code : static_cast<uint8_t>(capital);
}

std::string Cp437ToUpper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(Cp437ToUpper(static_cast<uint8_t>(ch)));
  return text;
}

}  // namespace shiptab

// The code page 437 table: the glyphs the screens are drawn with, the way
// back from typed Unicode, and the ASCII stand-ins.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>

namespace shiptab {
namespace {

TEST(Cp437, GlyphsOfFramesShadesArrowsAndControlRange) {
  struct Case {
    int code;
    const char* utf8;
  } cases[] = {
      // frame styles 1 to 4 and their separator joints
      {218, "┌"}, {191, "┐"}, {192, "└"}, {217, "┘"}, {196, "─"}, {179, "│"},
      {201, "╔"}, {187, "╗"}, {200, "╚"}, {188, "╝"}, {205, "═"}, {186, "║"},
      {213, "╒"}, {184, "╕"}, {212, "╘"}, {190, "╛"}, {214, "╓"}, {183, "╖"},
      {211, "╙"}, {189, "╜"}, {195, "├"}, {180, "┤"}, {204, "╠"}, {185, "╣"},
      {198, "╞"}, {181, "╡"}, {199, "╟"}, {182, "╢"},
      // blocks of styles 5 to 7, shades
      {219, "█"}, {220, "▄"}, {223, "▀"}, {221, "▌"}, {222, "▐"},
      {176, "░"}, {177, "▒"}, {178, "▓"},
      // control range and 127
      {1, "☺"}, {2, "☻"}, {3, "♥"}, {4, "♦"}, {7, "•"}, {16, "►"}, {17, "◄"},
      {24, "↑"}, {25, "↓"}, {26, "→"}, {27, "←"}, {31, "▼"}, {127, "⌂"},
      // letters and signs, blank and no-break space
      {0, " "}, {32, " "}, {65, "A"}, {126, "~"}, {128, "Ç"}, {130, "é"}, {156, "£"},
      {225, "ß"}, {227, "π"}, {241, "±"}, {248, "°"}, {254, "■"}, {255, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(c.code)), c.utf8) << "code " << c.code;
  }
}

TEST(Cp437, EveryCodeHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(u).second) << "code " << code << " repeats U+" << std::hex << static_cast<uint32_t>(u);
    EXPECT_EQ(UnicodeToCp437(u), code) << "code " << code;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign is not in the code page
  EXPECT_EQ(UnicodeToCp437(U'\0'), -1);
}

// The UTF-8 bytes decode to the table's character, and each glyph takes one
// terminal column: the terminal console relies on both.
TEST(Cp437, Utf8DecodesBackAndEveryGlyphIsOneColumnWide) {
  std::string previous = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int code = 0; code < 256; ++code) {
    std::string bytes = Cp437ToUtf8(static_cast<uint8_t>(code));
    std::mbstate_t state{};
    wchar_t wc = 0;
    size_t used = std::mbrtowc(&wc, bytes.data(), bytes.size(), &state);
    EXPECT_EQ(used, bytes.size()) << "code " << code;
    EXPECT_EQ(static_cast<char32_t>(wc), Cp437ToUnicode(static_cast<uint8_t>(code))) << "code " << code;
    EXPECT_EQ(wcwidth(wc), 1) << "code " << code;
  }
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(Cp437, AsciiStandInsArePrintableAndLookAlike) {
  for (int code = 0; code < 256; ++code) {
    char a = Cp437ToAscii(static_cast<uint8_t>(code));
    EXPECT_TRUE(a >= 32 && a <= 126) << "code " << code;
    if (code >= 32 && code <= 126) {
      EXPECT_EQ(a, static_cast<char>(code));
    }
  }
  struct Case {
    int code;
    char ascii;
  } cases[] = {{201, '+'}, {205, '='}, {196, '-'}, {179, '|'}, {186, '|'}, {197, '+'},
               {176, '#'}, {219, '#'}, {130, 'e'}, {142, 'A'}, {0, ' '}, {255, ' '}};
  for (const Case& c : cases) EXPECT_EQ(Cp437ToAscii(static_cast<uint8_t>(c.code)), c.ascii) << "code " << c.code;
}

TEST(Cp437, CapitalsOfAsciiAndOfAccentedLettersWhereTheCodePageHasThem) {
  const struct {
    uint8_t small, capital;
  } cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'5', '5'}, {'-', '-'},
      {130, 144} /* é É */, {129, 154} /* ü Ü */, {164, 165} /* ñ Ñ */,
      {135, 128} /* ç Ç */, {132, 142} /* ä Ä */, {134, 143} /* å Å */,
      {145, 146} /* æ Æ */, {148, 153} /* ö Ö */,
      {131, 131} /* â has no capital here */, {152, 152} /* ÿ */, {225, 225} /* ß */,
      {144, 144} /* É stays */, {246, 246} /* ÷ */,
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUpper(c.small), c.capital) << int(c.small);
  EXPECT_EQ(Cp437ToUpper(std::string("caf\x82 m\x81ller")), "CAF\x90 M\x9aLLER");
}

}  // namespace
}  // namespace shiptab

// The terminal input decoder: what each key and mouse report of the
// terminals in use becomes as a PC event.
#include "terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace shiptab {
namespace {

// Feeds raw terminal bytes to a TerminalKeyDecoder and compares the decoded events as text.
// Expected values built by Key and Mouse pass through the same Show as the decoded events, so both
// sides share one format and a mismatch prints readably. A decoder is drained with DrainNow before
// and after Timeout, because bytes that may still begin a longer sequence are held until the delay
// has passed. Mouse events are then fitted to the screen and to a box of allowed cells by
// PlaceMouseEvent.
std::string Show(const InputEvent& e) {
  std::ostringstream s;
  if (e.kind == InputKind::Key) {
    s << "key " << int(e.scanCode) << "/" << int(e.character) << " shift " << int(e.shift);
  } else {
    s << (e.kind == InputKind::MousePress ? "press " : "release ")
      << (e.button == MouseButton::Left ? "left" : e.button == MouseButton::Right ? "right" : "none")
      << " " << e.column << "," << e.row << " shift " << int(e.shift);
  }
  return s.str();
}

// Leaves the kind unset, so this relies on a new InputEvent being a key event; with another
// default Show would take its mouse branch. Character 0 stands for a key that gives no text, such
// as an arrow or an Alt combination.
std::string Key(int scanCode, int character, int shift = 0) {
  InputEvent e;
  e.scanCode = static_cast<uint8_t>(scanCode);
  e.character = static_cast<uint8_t>(character);
  e.shift = static_cast<uint8_t>(shift);
  return Show(e);
}

// The shift state stays at the default of InputEvent, so a decoded mouse event matches only if it
// carries that same shift state.
std::string Mouse(InputKind kind, MouseButton button, int column, int row) {
  InputEvent e;
  e.kind = kind;
  e.button = button;
  e.column = column;
  e.row = row;
  return Show(e);
}
const InputKind kPress = InputKind::MousePress, kRelease = InputKind::MouseRelease;

// Everything the decoder gives for `bytes` before any timeout.
std::vector<std::string> DrainNow(TerminalKeyDecoder& d) {
  // Next takes each event out of the decoder, so a later call on the same decoder returns just
  // what has become ready since.
  std::vector<std::string> out;
  while (auto e = d.Next()) out.push_back(Show(*e));
  return out;
}

// Everything the decoder gives for `bytes` once the escape delay has passed.
std::vector<std::string> Decode(const std::string& bytes) {
  TerminalKeyDecoder d;
  d.Feed(bytes);
  // Draining before Timeout keeps the order: complete events first, then what the timeout
  // releases. The joined list does not show in which phase an event came;
  // UnfinishedSequencesWaitThenSettle checks the waiting.
  std::vector<std::string> out = DrainNow(d);
  d.Timeout();
  for (const std::string& s : DrainNow(d)) out.push_back(s);
  return out;
}

// Builds a mouse report of the older form, in which button, column and row are one byte each with
// 32 added. X10(0, 10, 5) ends in the bytes 32, 42 and 37.
std::string X10(int b, int column, int row) {
  return std::string("\033[M") + char(32 + b) + char(32 + column) + char(32 + row);
}

TEST(TerminalKeys, KeysOfTheSystemAndTheirSequences) {
  struct Case {
    const char* name;
    // In the modified sequences the number after the semicolon is 1 plus a bit sum of Shift 1, Alt
    // 2 and Ctrl 4, so "15;5~" is Ctrl+F5. An Alt key may also come as its letter plus 128: 0xf8
    // less 0x80 is 0x78, 'x'. Such a byte can equally begin a UTF-8 character, so the decoder has
    // to look at what follows.
    std::string bytes;
    // Alt combinations expect character 0 but keep the letter's scan code. A capital expects the
    // left Shift bit, since the byte cannot tell which Shift key was held.
    std::vector<std::string> events;
  } cases[] = {
      {"Enter", "\r", {Key(28, 13)}},
      {"keypad Enter (application mode)", "\033OM", {Key(28, 13)}},
      {"Backspace as DEL", "\x7f", {Key(14, 8)}},
      {"Backspace as BS", "\b", {Key(14, 8)}},
      {"Tab", "\t", {Key(15, 9)}},
      {"Shift+Tab", "\033[Z", {Key(15, 0, kShiftLeft)}},
      {"F1-F4 xterm", "\033OP\033OQ\033OR\033OS", {Key(59, 0), Key(60, 0), Key(61, 0), Key(62, 0)}},
      {"F1-F4 vt220/rxvt", "\033[11~\033[12~\033[13~\033[14~", {Key(59, 0), Key(60, 0), Key(61, 0), Key(62, 0)}},
      {"F1 and F5 Linux console", "\033[[A\033[[E", {Key(59, 0), Key(63, 0)}},
      {"F5-F10", "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
       {Key(63, 0), Key(64, 0), Key(65, 0), Key(66, 0), Key(67, 0), Key(68, 0)}},
      {"arrows normal mode", "\033[A\033[B\033[C\033[D", {Key(72, 0), Key(80, 0), Key(77, 0), Key(75, 0)}},
      {"arrows application mode", "\033OA\033OB\033OC\033OD", {Key(72, 0), Key(80, 0), Key(77, 0), Key(75, 0)}},
      {"Home forms", "\033[H\033OH\033[1~\033[7~", {Key(71, 0), Key(71, 0), Key(71, 0), Key(71, 0)}},
      {"End forms", "\033[F\033OF\033[4~\033[8~", {Key(79, 0), Key(79, 0), Key(79, 0), Key(79, 0)}},
      {"PgUp PgDn Ins Del", "\033[5~\033[6~\033[2~\033[3~", {Key(73, 0), Key(81, 0), Key(82, 0), Key(83, 0)}},
      {"letters, digits, blank", "aA5 ", {Key(30, 'a'), Key(30, 'A', kShiftLeft), Key(6, '5'), Key(57, ' ')}},
      {"shifted punctuation", "!?;", {Key(2, '!', kShiftLeft), Key(53, '?', kShiftLeft), Key(39, ';')}},
      {"Ctrl+A, Ctrl+C", "\x01\x03", {Key(30, 1, kShiftCtrl), Key(46, 3, kShiftCtrl)}},
      {"Alt+r as ESC prefix", "\033r", {Key(19, 0, kShiftAlt)}},
      {"Alt+Shift+R", "\033R", {Key(19, 0, kShiftAlt | kShiftLeft)}},
      {"Alt+digits", "\0331\0330", {Key(2, 0, kShiftAlt), Key(11, 0, kShiftAlt)}},
      {"Alt+Enter", "\033\r", {Key(28, 0, kShiftAlt)}},
      {"Alt+x as eighth bit, then y", "\xf8y", {Key(45, 0, kShiftAlt), Key(21, 'y')}},
      {"Alt+r as a lone eighth-bit byte", "\xf2", {Key(19, 0, kShiftAlt)}},
      {"UTF-8 letters in the code page", "\xc3\xa9\xc3\x91", {Key(0, 130), Key(0, 165)}},
      {"UTF-8 outside the code page is dropped", "\xe2\x82\xac" "b", {Key(48, 'b')}},
      {"Shift+F1 xterm", "\033[1;2P", {Key(84, 0, kShiftLeft)}},
      {"Ctrl+F5 and Alt+F10", "\033[15;5~\033[21;3~", {Key(98, 0, kShiftCtrl), Key(113, 0, kShiftAlt)}},
      {"Ctrl+Right, Alt+Up", "\033[1;5C\033[1;3A", {Key(116, 0, kShiftCtrl), Key(152, 0, kShiftAlt)}},
      {"rxvt Alt+Up (ESC before the sequence)", "\033\033[A", {Key(152, 0, kShiftAlt)}},
      {"rxvt Shift+Ins", "\033[2$", {Key(82, 0, kShiftLeft)}},
      {"keypad digits in application mode", "\033Ow\033Op", {Key(71, '7'), Key(82, '0')}},
      {"unknown sequences are dropped", "\033[99x\033[?1;2c\033[200~z", {Key(44, 'z')}},
      {"keys around a sequence keep their order", "a\033OPb", {Key(30, 'a'), Key(59, 0), Key(48, 'b')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.events) << c.name;
}

TEST(TerminalKeys, MouseReports) {
  struct Case {
    const char* name;
    // The "<" form writes its numbers in decimal, so column 300 fits, and ends in M for a press
    // and m for a release. The older form sends button code 3 for a release and names no button,
    // so the decoder must remember the last press: X10(2, ...) and then X10(3, ...) gives a right
    // release, and code 3 with no press before it gives nothing.
    std::string bytes;
    std::vector<std::string> events;
  } cases[] = {
      {"SGR left click", "\033[<0;10;5M\033[<0;10;5m",
       {Mouse(kPress, MouseButton::Left, 10, 5), Mouse(kRelease, MouseButton::Left, 10, 5)}},
      {"SGR right click", "\033[<2;80;25M\033[<2;80;25m",
       {Mouse(kPress, MouseButton::Right, 80, 25), Mouse(kRelease, MouseButton::Right, 80, 25)}},
      {"SGR large coordinates", "\033[<0;300;120M", {Mouse(kPress, MouseButton::Left, 300, 120)}},
      {"SGR motion, wheel and middle button are dropped", "\033[<32;5;5M\033[<64;1;1M\033[<1;2;2M\033[<1;2;2m", {}},
      {"normal report: release names the button pressed",
       X10(0, 10, 5) + X10(3, 11, 5) + X10(2, 1, 1) + X10(3, 1, 1),
       {Mouse(kPress, MouseButton::Left, 10, 5), Mouse(kRelease, MouseButton::Left, 11, 5),
        Mouse(kPress, MouseButton::Right, 1, 1), Mouse(kRelease, MouseButton::Right, 1, 1)}},
      {"normal report: release without press is dropped", X10(3, 4, 4), {}},
      {"normal report: wheel dropped", X10(64, 4, 4), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.events) << c.name;
}

TEST(TerminalKeys, UnfinishedSequencesWaitThenSettle) {
  struct Case {
    const char* name;
    std::string bytes;
    // How held bytes settle depends on how far they got. ESC plus one character becomes an Alt
    // key, a sequence broken off after its parameters becomes Esc and the characters as typed, and
    // a partial UTF-8 character yields no event at all.
    std::vector<std::string> afterTimeout;
  } cases[] = {
      {"lone ESC is Esc", "\033", {Key(1, 27)}},
      {"ESC ESC is Esc twice", "\033\033", {Key(1, 27), Key(1, 27)}},
      {"ESC [ is Alt+[", "\033[", {Key(26, 0, kShiftAlt)}},
      {"ESC O is Alt+Shift+O", "\033O", {Key(24, 0, kShiftAlt | kShiftLeft)}},
      {"broken-off CSI is Esc and the bytes as typed", "\033[1;",
       {Key(1, 27), Key(26, '['), Key(2, '1'), Key(39, ';')}},
      {"half a mouse report", "\033[<0;1", {Key(1, 27), Key(26, '['), Key(51, '<', kShiftLeft), Key(11, '0'),
                                             Key(39, ';'), Key(2, '1')}},
      {"part of a UTF-8 character is dropped", "\xe2\x95", {}},
  };
  for (const Case& c : cases) {
    TerminalKeyDecoder d;
    d.Feed(c.bytes);
    EXPECT_TRUE(d.HasPartial()) << c.name;
    // Reporting Esc this early would turn an arrow key that arrives in two reads into Esc followed
    // by stray characters.
    EXPECT_EQ(DrainNow(d), std::vector<std::string>{}) << c.name << ": nothing before the delay";
    d.Timeout();
    EXPECT_FALSE(d.HasPartial()) << c.name;
    EXPECT_EQ(DrainNow(d), c.afterTimeout) << c.name;
  }
}

TEST(TerminalKeys, SequenceSplitAcrossReadsIsDecodedWhole) {
  TerminalKeyDecoder d;
  // The cuts fall in awkward places: after ESC, between the two digits of column 10, and in a part
  // that both ends the mouse report and starts F1. Timeout is not called between the parts, so no
  // piece may settle by itself.
  const std::string parts[] = {"x\033", "[<0;1", "0;5", "M\033", "O", "P"};
  std::vector<std::string> got;
  for (const std::string& p : parts) {
    d.Feed(p);
    for (const std::string& s : DrainNow(d)) got.push_back(s);
  }
  EXPECT_EQ(got, (std::vector<std::string>{Key(45, 'x'), Mouse(kPress, MouseButton::Left, 10, 5), Key(59, 0)}));
  EXPECT_FALSE(d.HasPartial());
}

TEST(TerminalKeys, OverlongGarbageIsDroppedNotWaitedFor) {
  TerminalKeyDecoder d;
  // The whole run goes, including its final "~"; reading resumes with q.
  d.Feed("\033[" + std::string(60, '1') + "~q");
  EXPECT_EQ(DrainNow(d), (std::vector<std::string>{Key(16, 'q')}));
  // Here no final byte ever comes. The decoder must give the run up during Feed, because
  // HasPartial is asked before anything is drained.
  d.Feed("\033[" + std::string(60, '2'));
  EXPECT_FALSE(d.HasPartial()) << "an endless parameter run is not waited for";
  EXPECT_EQ(DrainNow(d), std::vector<std::string>{});
}

TEST(TerminalKeys, TerminalOwnSequencesComeFirst) {
  TerminalKeyDecoder d;
  d.AddSequence("\033zz", 68, 0);
  d.AddSequence("x", 1, 1);  // not an escape sequence: ignored
  // ESC z alone would be Alt+z, but it is also the start of the sequence added above, so it has to
  // wait.
  d.Feed("\033z");
  EXPECT_TRUE(d.HasPartial()) << "a prefix of the terminal's sequence waits";
  EXPECT_EQ(DrainNow(d), std::vector<std::string>{});
  // The first z completes the added sequence and gives scan code 68. In the second run x breaks
  // the match, so ESC z falls back to Alt+z and x is decoded as a plain letter, which also shows
  // that the added "x" had no effect.
  d.Feed("z\033zx");
  EXPECT_EQ(DrainNow(d), (std::vector<std::string>{Key(68, 0), Key(44, 0, kShiftAlt), Key(45, 'x')}));
}

TEST(TerminalKeys, MouseEventsFitTheScreenAndTheConfinement) {
  auto event = [](InputKind kind, int column, int row) {
    InputEvent e;
    e.kind = kind;
    e.button = MouseButton::Left;
    e.column = column;
    e.row = row;
    return e;
  };
  struct Case {
    const char* name;
    InputEvent in;
    // The four numbers are first row, first column, last row and last column. With {3, 20, 10, 40}
    // a press at column 10 moves to column 20, and a release at column 50, row 12 moves to column
    // 40, row 10.
    MouseBox box;
    // Empty means the event is dropped. That happens to a press off the 80 by 25 screen, while a
    // release there is kept at the edge, so a press reported earlier still gets its release.
    std::optional<std::pair<int, int>> out;  // column, row
  } cases[] = {
      {"inside", event(kPress, 10, 5), MouseBox{}, std::make_pair(10, 5)},
      {"press right of the screen dropped", event(kPress, 81, 5), MouseBox{}, std::nullopt},
      {"press below the screen dropped", event(kPress, 10, 26), MouseBox{}, std::nullopt},
      {"release off the screen kept at its edge", event(kRelease, 95, 30), MouseBox{}, std::make_pair(80, 25)},
      {"press moved into the confinement", event(kPress, 10, 5), MouseBox{3, 20, 10, 40}, std::make_pair(20, 5)},
      {"release moved into the confinement", event(kRelease, 50, 12), MouseBox{3, 20, 10, 40}, std::make_pair(40, 10)},
  };
  for (const Case& c : cases) {
    auto got = PlaceMouseEvent(c.in, c.box);
    // Ends the test on a mismatch, so once got holds an event, c.out holds a pair and may be
    // dereferenced below.
    ASSERT_EQ(got.has_value(), c.out.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(std::make_pair(got->column, got->row), *c.out) << c.name;
    }
  }
  // A key event has no position to fit, so the box must neither drop nor change it.
  InputEvent key;
  key.scanCode = 59;
  EXPECT_EQ(PlaceMouseEvent(key, MouseBox{3, 20, 10, 40})->scanCode, 59);
}

}  // namespace
}  // namespace shiptab

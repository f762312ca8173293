// The terminal console against a pseudo-terminal: what it sends for the
// cells and the cursor, what it reads back as events, how it follows a
// resize and how it gives the terminal back, a fatal signal and a stop
// included. The escape sequences it works out from terminfo are checked
// one by one, and whole runs of frames are played into a small emulated
// terminal whose screen must match the buffer after every flush.
#include "terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "terminal/terminal_probe.h"

namespace shiptab {
namespace {

// A pseudo-terminal whose output side is read into a string by a thread.
class Pty {
 public:
  // The size is given to openpty itself, so the terminal has it before a console asks. The reader
  // thread starts in the body, not in the initializer list, because stop_, mutex_ and received_
  // are declared after reader_ and must exist before Read() uses them.
  explicit Pty(int rows = 25, int columns = 80) {
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    // The stream gets a duplicate descriptor: fclose() in the destructor closes the duplicate, and
    // slave_ stays open for Modes() and its own close().
    output_ = fdopen(dup(slave_), "w");
    reader_ = std::thread([this] { Read(); });
  }
  // The reader is stopped and joined before the descriptors close, since it polls master_; the
  // join takes at most about one poll timeout. A console set up on this object must be destroyed
  // first, because its closing sequences still go through output_.
  ~Pty() {
    stop_ = true;
    reader_.join();
    std::fclose(output_);
    close(slave_);
    close(master_);
  }
  // Lends the console descriptors that this object keeps owning and closes itself. Signal handling
  // is off by default; tests of resizing, fatal signals and stops ask for it.
  TerminalSetup Setup(const char* term, bool signals = false) const {
    TerminalSetup s;
    s.inputFd = slave_;
    s.output = output_;
    s.termType = term;
    s.handleSignals = signals;
    return s;
  }
  // Bytes the terminal has received so far, and forgetting them.
  std::string Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string s;
    // The swap hands the bytes over and empties the store under one lock, so bytes returned once
    // are not seen again by a later Take(), Settle() or WaitFor().
    s.swap(received_);
    return s;
  }
  // Waits up to five seconds for the received bytes to contain `text`, then
  // until the output has been quiet for 50 ms; returns everything received.
  std::string WaitFor(const std::string& text) {
    // The pieces are joined before the search because `text` may arrive split over several reads.
    // Running out of time is not reported here: the caller gets what came and must check it for
    // the text.
    std::string all;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      all += Take();
      if (all.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reading on until the output is quiet matters twice: checks that something was not sent also
    // cover the tail of the flush, and late bytes do not spill into the next step of the test.
    for (;;) {
      std::string more = Settle(50);
      if (more.empty()) break;
      all += more;
    }
    return all;
  }
  // Everything received within `ms` milliseconds.
  std::string Settle(int ms = 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return Take();
  }
  // Bytes written to the master side arrive as if typed, through the terminal's input modes, so
  // what the console reads depends on the modes it has set. A failed assertion here leaves Type()
  // but not the calling test.
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  void Resize(int rows, int columns) {
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    // The kernel signals a size change to the foreground process group of this terminal. The test
    // process does not have it as its controlling terminal, which is why the tests send SIGWINCH
    // to themselves after calling this.
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // The modes belong to the terminal, not to a descriptor, so this also shows what a child process
  // has changed or put back.
  struct termios Modes() const {
    struct termios t;
    tcgetattr(slave_, &t);
    return t;
  }
  int slave() const { return slave_; }

 private:
  // Draining the master side all the time also keeps the console's writes from blocking on a full
  // terminal buffer. The 10 ms timeout bounds how long a set stop_ goes unnoticed; the lock is
  // taken after read(), so Take() does not wait for input.
  void Read() {
    while (!stop_) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buf, static_cast<size_t>(n));
    }
  }
  // master_ is the side of the keyboard and the screen, used to type and to collect output; slave_
  // is the side the console treats as its terminal.
  int master_ = -1, slave_ = -1;
  std::FILE* output_ = nullptr;
  std::thread reader_;
  // Atomic because the destructor sets it while the reader thread tests it.
  std::atomic<bool> stop_{false};
  // Guards received_, which the reader appends to and the test thread swaps out.
  std::mutex mutex_;
  std::string received_;
};

// Changes the console's cell buffer and sends nothing; the text goes out with the next flush or
// redraw. Rows and columns count from 1 and nothing is clipped here, so the text must fit:
// "CORNER" from column 75 ends exactly in column 80.
void Write(Console& c, int row, int column, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) c.screen().at(row, column + static_cast<int>(i)) = {static_cast<uint8_t>(text[i]), attribute};
}

bool Contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

TEST(TerminalLook, ColoursAndMonochromeAttributes) {
  // PC colours to the terminal's numbers: blue and red, cyan and brown swap.
  const int terminalColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // Bit 0 is blue and bit 2 is red on the PC, the other way round on the terminal, while green and
  // the intensity bit keep their places. PC 1 becomes 4, PC 6 (binary 110) becomes 3 (011), and PC
  // 9 (1 + 8) becomes 12 (4 + 8).
  for (int c = 0; c < 16; ++c) EXPECT_EQ(TerminalColourOf(c), terminalColour[c]) << "PC colour " << c;

  // Every foreground on every background has its own look; with 8 colours
  // the bright foregrounds are bold.
  std::set<std::pair<int, int>> looks16, looks8;
  // Bit 7 is the blink bit, so 0 to 127 covers the 16 foregrounds on the 8 backgrounds without
  // blinking.
  for (int a = 0; a < 128; ++a) {
    TerminalLook l16 = LookOfAttribute(static_cast<uint8_t>(a), ColourDepth::Sixteen);
    TerminalLook l8 = LookOfAttribute(static_cast<uint8_t>(a), ColourDepth::Eight);
    looks16.insert({l16.foreground, l16.background});
    // Colour and bold are folded into one number, so colour 3 gives 6 when plain and 7 when bold.
    // Without the bold part the 16 foregrounds would fall onto 8 values and the set would hold 64
    // pairs, not 128.
    looks8.insert({l8.foreground * 2 + l8.bold, l8.background});
    EXPECT_FALSE(l16.bold) << a;
    EXPECT_EQ(l8.bold, (a & 8) != 0) << a;
    EXPECT_LT(l8.foreground, 8) << a;
  }
  EXPECT_EQ(looks16.size(), 128u);
  EXPECT_EQ(looks8.size(), 128u);
  EXPECT_EQ(LookOfAttribute(7, ColourDepth::Sixteen), (TerminalLook{.foreground = 7, .background = 0}));
  // 0x1E is foreground 14 on background 1: 14 = 8 + 6 becomes 8 + 3 = 11, and 1 becomes 4.
  EXPECT_EQ(LookOfAttribute(0x1E, ColourDepth::Sixteen), (TerminalLook{.foreground = 11, .background = 4}));
  // With 8 colours the intensity bit leaves the colour number, so 14 becomes colour 3 with bold
  // set.
  EXPECT_EQ(LookOfAttribute(0x1E, ColourDepth::Eight), (TerminalLook{.foreground = 3, .background = 4, .bold = true}));
  // 148 is 128 + 16 + 4: the blink bit, background 1 and foreground 4.
  EXPECT_TRUE(LookOfAttribute(148, ColourDepth::Sixteen).blink);  // blinking red on blue

  // Attributes here are split the same way, background in bits 4 to 6 and foreground in the low
  // four bits: 48 is foreground 0 on background 3, 79 is foreground 15 on background 4, and 0x87
  // is attribute 7 with the blink bit.
  struct Case {
    int attribute;
    TerminalLook look;
  } mono[] = {
      {7, {}},                                       // normal
      {112, {.reverse = true}},                      // inverse (menu highlight)
      {15, {.bold = true}},                          // bright
      {8, {.dim = true}},                            // shadow
      {1, {.underline = true}},                      // underline
      {9, {.bold = true, .underline = true}},        // bright underline
      {0, {.invisible = true}},                      // black on black
      {0x87, {.blink = true}},                       // blinking normal
      {48, {.reverse = true}},                       // colour attributes: dark on light is reverse
      {79, {.bold = true}},                          // white on red is bright
  };
  for (const Case& c : mono) {
    EXPECT_EQ(LookOfAttribute(static_cast<uint8_t>(c.attribute), ColourDepth::Monochrome), c.look)
        << "attribute " << c.attribute;
  }
}

TEST(TerminalLook, CursorShapes) {
  EXPECT_EQ(CursorVisibility(true, 6, 7), 1);   // colour normal
  EXPECT_EQ(CursorVisibility(true, 4, 7), 2);   // colour insert
  EXPECT_EQ(CursorVisibility(true, 12, 13), 1); // monochrome normal
  EXPECT_EQ(CursorVisibility(true, 5, 13), 2);  // monochrome insert
  EXPECT_EQ(CursorVisibility(false, 6, 7), 0);
  EXPECT_EQ(CursorVisibility(true, 0x20, 7), 0);  // BIOS "no cursor" bit
  EXPECT_EQ(CursorVisibility(true, 7, 6), 0);
}

// `from` is the attribute the terminal shows now, -1 when that is unknown, and `to` is the one
// wanted. Modes are changed through a sequence that resets the colours as well, so a change of
// blink or bold sends the whole look again, while a change of colours alone sends just the colours
// that differ.
TEST(TerminalSequences, LooksAreMadeOnceAndChangedByTheShortestStep) {
  struct Case {
    const char* term;
    int from, to;
    const char* sent;
    const char* what;
  } cases[] = {
      {"xterm-256color", -1, 0x1E, "\033(B\033[0m\033[93m\033[44m", "whole look from an unknown state"},
      {"xterm-256color", 0x1E, 0x1E, "", "same attribute"},
      {"xterm-256color", 0x1E, 0x1F, "\033[97m", "foreground only"},
      {"xterm-256color", 0x1E, 0x4E, "\033[41m", "background only"},
      {"xterm-256color", 0x1E, 0x47, "\033[37m\033[41m", "both colours"},
      {"xterm-256color", 0x1E, 0x9E, "\033(B\033[0;5m\033[93m\033[44m", "blink on: whole look"},
      {"xterm-256color", 0x9E, 0x1E, "\033(B\033[0m\033[93m\033[44m", "blink off: whole look"},
      {"screen", -1, 0x1E, "\033[0;1m\017\033[33m\033[44m", "8 colours: bright is bold"},
      {"screen", 0x1E, 0x16, "\033[0m\017\033[33m\033[44m", "bold off: whole look"},
      {"screen", 0x16, 0x13, "\033[36m", "8 colours: foreground only"},
      {"xterm-mono", -1, 0x70, "\033[m\033[7m", "no sgr: reset, then reverse"},
      {"xterm-mono", 0x07, 0x17, "", "alike on monochrome"},
      {"xterm-mono", 0x07, 0x87, "", "a terminal without blink"},
      {"xterm-mono", 0x07, 0x09, "\033[m\033[1m\033[4m", "bright underline"},
      {"vt100", -1, 0x70, "\033[0;7m\017", "padding left out"},
  };
  for (const Case& c : cases) {
    // A new object for each row keeps the rows independent. AppendLookChange() adds to the string
    // it is given, so `sent` has to start empty to hold this step alone.
    TerminalSequences t(c.term, STDERR_FILENO);
    std::string sent;
    t.AppendLookChange(sent, c.from, static_cast<uint8_t>(c.to));
    EXPECT_EQ(sent, c.sent) << c.term << ": " << c.what;
  }

  struct Depth {
    const char* term;
    ColourDepth depth;
  } depths[] = {{"xterm-256color", ColourDepth::Sixteen}, {"linux", ColourDepth::Eight},
                {"screen", ColourDepth::Eight}, {"xterm-mono", ColourDepth::Monochrome},
                {"vt100", ColourDepth::Monochrome}};
  for (const Depth& d : depths) EXPECT_EQ(TerminalSequences(d.term, STDERR_FILENO).depth(), d.depth) << d.term;

  TerminalSequences xterm("xterm-256color", STDERR_FILENO);
  // Row comes first and both count from 1, as in the sequence itself.
  EXPECT_EQ(xterm.CursorAddress(5, 10), "\033[5;10H");
  EXPECT_EQ(xterm.CursorAddress(25, 80), "\033[25;80H");
  EXPECT_EQ(xterm.CursorAddress(30, 100), "\033[30;100H") << "beyond the 80 x 25 screen";
  // Asking for the first address again, after others and one beyond the 80 x 25 screen, shows that
  // those requests did not disturb it.
  EXPECT_EQ(xterm.CursorAddress(5, 10), "\033[5;10H") << "kept";
  EXPECT_EQ(xterm.ScrollRegion(30), "\033[1;30r");
  EXPECT_EQ(xterm.bell, "\007");
}

// The constructor itself refuses, with a reason fit to show, so no half-usable object comes out of
// it. The test compares the text exactly: a change of wording has to be made here too. Other
// exception types are not caught and fail the test.
TEST(TerminalSequences, UnknownOrUnaddressableTerminalsAreRefused) {
  struct Case {
    const char* term;
    const char* reason;
  } cases[] = {{"no-such-terminal-type", "unknown terminal type \"no-such-terminal-type\""},
               {"dumb", "the terminal type \"dumb\" cannot place the cursor"}};
  for (const Case& c : cases) {
    try {
      TerminalSequences t(c.term, STDERR_FILENO);
      ADD_FAILURE() << c.term << " accepted";
    } catch (const ConsoleUnavailable& e) {
      EXPECT_EQ(std::string(e.what()), c.reason);
    }
  }
}

// A terminfo delay is "$<", a number that may have a decimal part, optional '*' or '/', then ">".
// Text that merely resembles one must come through unchanged, such as an empty or non-numeric
// delay, one that is not closed, or a plain dollar sign.
TEST(TerminalSequences, PaddingIsLeftOut) {
  struct Case {
    const char* capability;
    const char* without;
  } cases[] = {{"\033[1m$<2>", "\033[1m"},          {"\033[?5h$<100/>\033[?5l", "\033[?5h\033[?5l"},
               {"$<5*>\033[H", "\033[H"},           {"$<1.5>x", "x"},
               {"cost $5", "cost $5"},              {"$<>", "$<>"},
               {"$<x>", "$<x>"},                    {"\033[H$<", "\033[H$<"}};
  for (const Case& c : cases) EXPECT_EQ(WithoutPadding(c.capability), c.without) << c.capability;
}

// A terminal of a few sequences (cursor addressing, SGR, clearing, modes),
// enough to show what the console's bytes put on its screen. A byte it does
// not know is written down as a problem.
class EmulatedTerminal {
 public:
  // A colour of -1 is the terminal's default and differs from 0, which is black. Inside this class
  // the name hides the program's own Cell; ScreenDifference() uses both.
  struct Cell {
    char32_t glyph = ' ';
    int fg = -1, bg = -1;
    bool bold = false, dim = false, underline = false, blink = false, reverse = false;
  };
  EmulatedTerminal(int rows, int columns, bool backColourErase)
      : rows_(rows), columns_(columns), bce_(backColourErase), cells_(static_cast<size_t>(rows * columns)) {}

  // Plays `bytes`; the cells written are noted in written().
  void Feed(const std::string& bytes) {
    // written_ covers one Feed(), that is one frame, while the screen, pen, cursor, modes and
    // problems_ carry over from call to call, as on a real terminal.
    written_.clear();
    // Each branch moves `i` past what it has used. A sequence or character must lie wholly within
    // one call, because nothing unfinished is kept for the next.
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Escape(bytes, i + 1);
      } else if (b == '\r') {
        // A carriage return also cancels a pending wrap; otherwise the next character would still
        // go to the following row.
        column_ = 1, wrapPending_ = false, ++i;
      } else if (b == 0x07 || b == 0x0e || b == 0x0f) {
        // The bell and the two character set shifts are accepted without effect. The look of the
        // "screen" terminal, for one, contains 0x0f.
        ++i;
      } else if (b < 0x20 || b == 0x7f) {
        // A line feed ends up here as well, so output that moves the cursor by line feeds fails
        // the test.
        problems_.push_back("control byte " + std::to_string(b));
        ++i;
      } else {
        // Decodes UTF-8: the first byte gives the length, the mask keeps its payload bits, and
        // each further byte adds six. For E2 95 94 the length is 3, E2 & 0x0F is 2, then come 0x95
        // and at last 0x2554, the double corner.
        int length = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
        char32_t u = length == 1 ? b : b & (0x7f >> length);
        for (int k = 1; k < length && i + k < bytes.size(); ++k) u = (u << 6) | (bytes[i + k] & 0x3f);
        Put(u);
        i += length;
      }
    }
  }
  // Rows and columns count from 1 and are not checked. With 80 columns, row 2 column 1 is index
  // 80.
  const Cell& at(int row, int column) const { return cells_[(row - 1) * columns_ + (column - 1)]; }
  const std::set<std::pair<int, int>>& written() const { return written_; }
  const std::vector<std::string>& problems() const { return problems_; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursorShown() const { return cursorShown_; }

 private:
  Cell& Mutable(int row, int column) { return cells_[(row - 1) * columns_ + (column - 1)]; }
  // Writing in the last column leaves the cursor there with a wrap pending, and the next character
  // carries it out. That is why filling the bottom-right cell does not scroll by itself, but one
  // more character after it does. With auto-wrap off, further characters overwrite the last
  // column.
  void Put(char32_t u) {
    if (wrapPending_ && autoWrap_) {
      wrapPending_ = false;
      column_ = 1;
      if (++row_ > rows_) {
        // The contents are not moved up. Noting the problem is enough, because the frame test
        // demands an empty problem list.
        problems_.push_back("the screen scrolled");
        row_ = rows_;
      }
    }
    Cell& cell = Mutable(row_, column_);
    cell = pen_;
    cell.glyph = u;
    written_.insert({row_, column_});
    if (column_ < columns_) {
      ++column_;
    } else {
      wrapPending_ = autoWrap_;
    }
  }
  // Both ends are included: the first row starts at fromColumn, later rows at 1, and the last row
  // stops at toColumn. From 3,10 to 25,80 it clears columns 10 to 80 of row 3 and all of rows 4 to
  // 25. Cleared cells are not entered in written().
  void Erase(int fromRow, int fromColumn, int toRow, int toColumn) {
    Cell blank;
    // On a terminal with back colour erase the blanks take the current background, on others the
    // default. A console that clears with the wrong assumption shows up as a wrong background.
    if (bce_) blank.bg = pen_.bg;
    for (int r = fromRow; r <= toRow; ++r) {
      for (int c = r == fromRow ? fromColumn : 1; c <= (r == toRow ? toColumn : columns_); ++c) Mutable(r, c) = blank;
    }
  }
  // Parameters act in order on the pen that Put() copies into cells, so "0;1" means reset, then
  // bold. 93 gives colour 93 - 90 + 8 = 11. Codes that are not listed, such as the extended colour
  // code 38, become problems.
  void Graphics(const std::vector<int>& p) {
    for (size_t k = 0; k < p.size(); ++k) {
      int n = p[k];
      if (n == 0) {
        pen_ = Cell{};
      } else if (n == 1) {
        pen_.bold = true;
      } else if (n == 2) {
        pen_.dim = true;
      } else if (n == 4) {
        pen_.underline = true;
      } else if (n == 5) {
        pen_.blink = true;
      } else if (n == 7) {
        pen_.reverse = true;
      } else if (n == 10) {
        // primary font (the Linux console)
      } else if (n >= 30 && n <= 37) {
        pen_.fg = n - 30;
      } else if (n >= 40 && n <= 47) {
        pen_.bg = n - 40;
      } else if (n >= 90 && n <= 97) {
        pen_.fg = n - 90 + 8;
      } else if (n == 39) {
        pen_.fg = -1;
      } else if (n == 49) {
        pen_.bg = -1;
      } else {
        problems_.push_back("SGR " + std::to_string(n));
      }
    }
  }
  // `i` is the position after the ESC byte; the result is the position of the first byte after the
  // sequence.
  size_t Escape(const std::string& s, size_t i) {
    if (i >= s.size()) {
      problems_.push_back("lone ESC");
      return i;
    }
    char c = s[i];
    // A character set choice has one more byte naming the set, which is skipped. The result may
    // lie past the end of the string, and the loop in Feed() then stops.
    if (c == '(' || c == ')') return i + 2;
    if (c == '=' || c == '>') return i + 1;
    if (c == '7') {
      // The position alone is saved and restored; the pen stays as it is.
      savedRow_ = row_, savedColumn_ = column_;
      return i + 1;
    }
    if (c == '8') {
      row_ = savedRow_, column_ = savedColumn_;
      return i + 1;
    }
    if (c != '[') {
      problems_.push_back(std::string("ESC ") + c);
      return i + 1;
    }
    ++i;
    bool priv = i < s.size() && s[i] == '?';
    if (priv) ++i;
    // A missing number is stored as 0 and the last parameter is stored even when empty, so `p` has
    // at least one entry and p[0] below exists. "ESC [ m" thus becomes a single 0, a reset.
    std::vector<int> p;
    std::string number;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';')) {
      if (s[i] == ';') {
        p.push_back(number.empty() ? 0 : std::stoi(number));
        number.clear();
      } else {
        number += s[i];
      }
      ++i;
    }
    p.push_back(number.empty() ? 0 : std::stoi(number));
    if (i >= s.size()) {
      problems_.push_back("unfinished CSI");
      return i;
    }
    char final = s[i];
    // For cursor addresses a missing or zero parameter counts as 1, so "ESC [ H" goes to row 1,
    // column 1.
    auto param = [&](size_t k) { return k < p.size() && p[k] > 0 ? p[k] : 1; };
    if (final == 'H' && !priv) {
      row_ = param(0), column_ = param(1), wrapPending_ = false;
      // In the 60 x 20 case this catches a console that addresses cells the smaller terminal does
      // not have.
      if (row_ > rows_ || column_ > columns_) problems_.push_back("cursor off the terminal");
    } else if (final == 'J' && !priv) {
      if (p[0] == 2) Erase(1, 1, rows_, columns_);
      else Erase(row_, column_, rows_, columns_);
    } else if (final == 'K' && !priv) {
      Erase(row_, column_, row_, columns_);
    } else if (final == 'm' && !priv) {
      Graphics(p);
    } else if (final == 'h' || final == 'l') {
      // One sequence may carry several modes. "ESC [ ? 12 ; 25 h" shows the cursor through its 25,
      // and the 12 is passed over.
      for (int n : p) {
        if (priv && n == 25) cursorShown_ = final == 'h';
        if (priv && n == 7) autoWrap_ = final == 'h';
      }
    } else if (final != 'r' && final != 't' && final != 'c') {
      // The finals 'r', 't' and 'c' are accepted and change nothing in the emulated screen; what
      // is left is unknown and is reported.
      problems_.push_back(std::string("CSI final ") + final);
    }
    return i + 1;
  }

  int rows_, columns_;
  bool bce_;
  std::vector<Cell> cells_;
  Cell pen_;
  int row_ = 1, column_ = 1, savedRow_ = 1, savedColumn_ = 1;
  bool wrapPending_ = false, autoWrap_ = true, cursorShown_ = true;
  std::set<std::pair<int, int>> written_;
  std::vector<std::string> problems_;
};

// A console whose output is a file (read back after each flush) and whose
// size comes from LINES and COLUMNS.
class FileConsole {
 public:
  // A file has no window size, so the size has to come from the environment, and the variables
  // must be set before the console is made. They apply to the whole process, so two of these
  // objects must not live at the same time.
  FileConsole(const char* term, int rows, int columns) {
    setenv("LINES", std::to_string(rows).c_str(), 1);
    setenv("COLUMNS", std::to_string(columns).c_str(), 1);
    file_ = std::tmpfile();
    input_ = open("/dev/null", O_RDONLY);
    TerminalSetup setup;
    setup.inputFd = input_;
    setup.output = file_;
    setup.termType = term;
    setup.handleSignals = false;
    console_ = std::make_unique<TerminalConsole>(setup);
  }
  ~FileConsole() {
    // The console goes first, because it still writes its closing sequences to file_.
    console_.reset();
    std::fclose(file_);
    close(input_);
    unsetenv("LINES");
    unsetenv("COLUMNS");
  }
  TerminalConsole& console() { return *console_; }
  // What the console has written since the last call.
  std::string Take() {
    std::string s;
    char buf[65536];
    ssize_t n;
    // pread() takes its own offset and leaves the file position alone. The console writes through
    // the same descriptor, so a plain read() would move the place where its next bytes land. Call
    // this after Flush(), when the bytes have reached the file.
    while ((n = pread(fileno(file_), buf, sizeof buf, static_cast<off_t>(offset_))) > 0) {
      s.append(buf, static_cast<size_t>(n));
      offset_ += static_cast<size_t>(n);
    }
    return s;
  }

 private:
  std::FILE* file_ = nullptr;
  int input_ = -1;
  size_t offset_ = 0;
  // Held by pointer so that it can be made after the environment and the file are ready, and
  // destroyed before the file is closed.
  std::unique_ptr<TerminalConsole> console_;
};

// Bits that are combined to say which modes an emulated terminal has; kAllModes is 1 + 2 + 4 + 8 +
// 16 = 31.
constexpr int kBoldMode = 1, kBlinkMode = 2, kReverseMode = 4, kUnderlineMode = 8, kDimMode = 16, kAllModes = 31;

// Compares the emulated screen with the console's buffer; returns the first
// difference, or "".
std::string ScreenDifference(const EmulatedTerminal& shown, TerminalConsole& console, int rows, int columns,
                             int modes) {
  // The area common to both is compared. A 100 x 30 terminal is checked for its first 80 x 25
  // cells, a 60 x 20 one for the part of the buffer it can show.
  for (int r = 1; r <= std::min(rows, kScreenRows); ++r) {
    for (int c = 1; c <= std::min(columns, kScreenColumns); ++c) {
      const Cell cell = console.screen().at(r, c);
      const TerminalLook look = LookOfAttribute(cell.attribute, console.depth());
      char32_t u = Cp437ToUnicode(cell.character);
      char32_t glyph = look.invisible ? U' '
                       : console.unicode() && wcwidth(static_cast<wchar_t>(u)) == 1
                           ? u
                           : static_cast<char32_t>(Cp437ToAscii(cell.character));
      const EmulatedTerminal::Cell& e = shown.at(r, c);
      // A mode the terminal lacks must be absent from the shown cell even if the look asks for it.
      // On "xterm-mono", whose modes here omit blink, a blinking attribute has to appear without
      // blink.
      bool same = e.glyph == glyph && e.fg == look.foreground && e.bg == look.background &&
                  e.bold == (look.bold && (modes & kBoldMode)) && e.blink == (look.blink && (modes & kBlinkMode)) &&
                  e.reverse == (look.reverse && (modes & kReverseMode)) &&
                  e.underline == (look.underline && (modes & kUnderlineMode)) &&
                  e.dim == (look.dim && (modes & kDimMode));
      if (!same) {
        return "cell " + std::to_string(r) + "," + std::to_string(c) + " (code " + std::to_string(cell.character) +
               ", attribute " + std::to_string(cell.attribute) + ") shows code point " + std::to_string(static_cast<uint32_t>(e.glyph)) + " fg " +
               std::to_string(e.fg) + " bg " + std::to_string(e.bg) + (e.bold ? " bold" : "") +
               (e.blink ? " blink" : "") + (e.reverse ? " reverse" : "");
      }
    }
  }
  return "";
}

TEST(TerminalConsole, FramesPlayedIntoAnEmulatedTerminalShowTheBuffer) {
  struct Case {
    const char* term;
    int rows, columns;
    bool bce;
    int modes;            // the modes the terminal has
    bool cursorHiding;    // civis / cnorm are ?25l / ?25h
  } cases[] = {
      {"xterm-256color", 25, 80, true, kAllModes, true},
      {"screen", 25, 80, false, kAllModes, true},
      {"linux", 25, 80, true, kAllModes, true},
      {"xterm-mono", 30, 100, false, kBoldMode | kReverseMode | kUnderlineMode, false},
      {"xterm-256color", 20, 60, true, kAllModes, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.term) + " " + std::to_string(k.columns) + " x " + std::to_string(k.rows));
    FileConsole file(k.term, k.rows, k.columns);
    TerminalConsole& console = file.console();
    EmulatedTerminal shown(k.rows, k.columns, k.bce);
    // The fixed seed makes a failing frame number repeatable from run to run.
    std::mt19937 random(7);
    // Gives 0 to n - 1, so `n` must be above zero; 1 + pick(kScreenRows) is a valid row.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int frame = 0; frame < 60; ++frame) {
      // The buffer as it was before this frame's changes. Cells are compared with it by value, so
      // a cell that randomly gets its old contents counts as unchanged.
      std::array<Cell, kScreenRows * kScreenColumns> before;
      for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenColumns; ++c) before[(r - 1) * kScreenColumns + c - 1] = console.screen().at(r, c);
      auto randomCell = [&] { return Cell{static_cast<uint8_t>(pick(256)), static_cast<uint8_t>(pick(256))}; };
      switch (frame % 4) {
        case 0:  // every cell anew
          for (int r = 1; r <= kScreenRows; ++r)
            for (int c = 1; c <= kScreenColumns; ++c) console.screen().at(r, c) = randomCell();
          break;
        case 1:  // scattered cells, the corner among them
          // The count runs down to 0 inclusive, so 1 to 40 cells are changed. The corner is added
          // each time because drawing it is where a terminal may scroll.
          for (int n = pick(40); n >= 0; --n) console.screen().at(1 + pick(kScreenRows), 1 + pick(kScreenColumns)) = randomCell();
          console.screen().at(kScreenRows, kScreenColumns) = randomCell();
          break;
        case 2: {  // a run of text in one attribute, as the toolkit writes
          int r = 1 + pick(kScreenRows), c = 1 + pick(kScreenColumns);
          uint8_t attribute = static_cast<uint8_t>(pick(256));
          // One step in four skips a column and leaves a gap of one unchanged cell, which the
          // console may write over or jump.
          for (int n = pick(30); n >= 0 && c <= kScreenColumns; --n, c += 1 + (pick(4) == 0))
            console.screen().at(r, c) = {static_cast<uint8_t>(pick(256)), attribute};
          break;
        }
        default:  // nothing but the cursor
          break;
      }
      const int cursorRow = 1 + pick(kScreenRows), cursorColumn = 1 + pick(kScreenColumns);
      const bool cursorVisible = pick(3) != 0;
      const int cursorStart = pick(2) ? 6 : 4;
      // The position is picked from the full 80 x 25 screen, so on the 60 x 20 terminal it is
      // sometimes out of sight.
      console.SetCursor(cursorRow, cursorColumn, cursorVisible, cursorStart, 7);
      console.Flush();
      // The first Take() also holds what the console sent on opening, so the emulator goes through
      // the start-up sequences too.
      shown.Feed(file.Take());
      // Checked before the cells, because an unknown sequence or a scroll would explain a
      // difference found there.
      ASSERT_EQ(shown.problems(), std::vector<std::string>{}) << "frame " << frame;
      std::string difference = ScreenDifference(shown, console, k.rows, k.columns, k.modes);
      ASSERT_EQ(difference, "") << "frame " << frame;

      // Only changed cells go out, with at most short gaps written again
      // where that is cheaper than moving the cursor.
      for (auto [r, c] : shown.written()) {
        auto changed = [&](int col) {
          // Columns outside the screen count as unchanged, so a run at the edge has no changed
          // neighbour beyond it.
          return col >= 1 && col <= kScreenColumns &&
                 !(console.screen().at(r, col) == before[(r - 1) * kScreenColumns + col - 1]);
        };
        // Frame 0 is exempt, since the first flush may draw the whole screen.
        if (frame == 0 || changed(c)) continue;
        bool left = false, right = false;
        for (int d = 1; d <= 8; ++d) left = left || changed(c - d), right = right || changed(c + d);
        // An unchanged cell may be sent if changed cells lie within 8 columns on both sides. With
        // changes in columns 10 and 14, columns 11 to 13 may go out again, but column 15 may not
        // unless a further change follows it.
        EXPECT_TRUE(left && right) << "frame " << frame << ": unchanged cell " << r << "," << c << " sent";
      }
      // The cursor where the program put it; hidden off the visible part.
      const bool onScreen = cursorRow <= k.rows && cursorColumn <= k.columns;
      const int mode = onScreen ? CursorVisibility(cursorVisible, cursorStart, 7) : 0;
      // The position is compared only for a shown cursor; a hidden one may rest wherever the last
      // output left it.
      if (mode != 0) {
        EXPECT_EQ(shown.row(), cursorRow) << "frame " << frame;
        EXPECT_EQ(shown.column(), cursorColumn) << "frame " << frame;
      }
      if (k.cursorHiding) {
        EXPECT_EQ(shown.cursorShown(), mode != 0) << "frame " << frame;
      }
    }
  }
}

// A terminfo entry of the test's own, compiled with tic into a fresh
// directory that TERMINFO points at while the object lives.
class OwnTerminfo {
 public:
  explicit OwnTerminfo(const std::string& source) {
    char pattern[] = "/tmp/shiptab-terminfo-XXXXXX";
    // mkdtemp() replaces the X's in the array itself, which is why `pattern` is a writable copy
    // and not a literal.
    dir_ = mkdtemp(pattern);
    // The temporary stream is closed at the end of this statement, so the source is complete on
    // disk before tic reads it.
    std::ofstream(dir_ + "/entry.src") << source;
    compiled_ = std::system(("tic -x -o " + dir_ + " " + dir_ + "/entry.src >/dev/null 2>&1").c_str()) == 0;
    setenv("TERMINFO", dir_.c_str(), 1);
  }
  ~OwnTerminfo() {
    unsetenv("TERMINFO");
    // The error is collected and ignored, because an exception must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool compiled() const { return compiled_; }

 private:
  std::string dir_;
  bool compiled_ = false;
};

TEST(TerminalConsole, PcOrderedColoursAndACornerThatWouldScroll) {
  if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "tic is not installed";
  // Colours by setf / setb (the PC's numbering), no sgr, and auto-margins
  // that wrap at once with no way to switch them off.
  OwnTerminfo terminfo(
      "shiptab-pc|colours in PC order,\n"
      "\tam, colors#8, pairs#64, cols#80, lines#25,\n"
      "\tbel=^G, clear=\\E[H\\E[J, cup=\\E[%i%p1%d;%p2%dH, sgr0=\\E[m, bold=\\E[1m,\n"
      "\tsetf=\\E[3%p1%dm, setb=\\E[4%p1%dm,\n");
  ASSERT_TRUE(terminfo.compiled());
  {
    TerminalSequences t("shiptab-pc", STDERR_FILENO);
    ASSERT_EQ(t.depth(), ColourDepth::Eight);
    // The PC numbers go straight into setf and setb here, so red stays 4 and blue stays 1 with no
    // swapping of bits.
    EXPECT_EQ(t.WholeLook(0x14), "\033[m\033[34m\033[41m") << "red (PC 4) on blue (PC 1)";
    // 0x1E is foreground 8 + 6: the 8 turns into bold and the 6 goes out unchanged. Without sgr,
    // the reset and bold are separate sequences.
    EXPECT_EQ(t.WholeLook(0x1E), "\033[m\033[1m\033[36m\033[41m") << "yellow: brown (PC 6) and bold";
  }
  FileConsole file("shiptab-pc", 25, 80);
  TerminalConsole& console = file.console();
  // Throws away the start-up output, so that the letters looked for below can come from this flush
  // alone.
  file.Take();
  console.screen().at(25, 79) = {'Y', 7};
  // The buffer keeps the cell, but it must not be sent: this terminal wraps as soon as the corner
  // is written. Its neighbour in column 79 is still drawn.
  console.screen().at(25, 80) = {'Z', 7};
  console.Flush();
  std::string sent = file.Take();
  EXPECT_TRUE(Contains(sent, "Y")) << sent;
  EXPECT_FALSE(Contains(sent, "Z")) << "the bottom-right cell would scroll this terminal: " << sent;
}

TEST(TerminalConsole, SendsOnlyChangedCellsAsUnicodeWithColours) {
  Pty pty;
  TerminalConsole console(pty.Setup("xterm-256color"));
  ASSERT_EQ(console.depth(), ColourDepth::Sixteen);
  ASSERT_TRUE(console.HasColour());
  pty.WaitFor("\033[?1006h");  // the last thing the console sends when it starts
  console.screen().at(1, 1) = {201, 0x1E};  // ╔ yellow on blue
  console.screen().at(1, 2) = {205, 0x1E};  // ═
  Write(console, 3, 5, "HELLO", 0x4F);      // white on red
  console.screen().at(5, 1) = {176, 0x87};  // ░ blinking light grey
  console.Flush();
  std::string sent = pty.WaitFor("HELLO");
  EXPECT_TRUE(Contains(sent, "\u2554\u2550")) << "╔═ in UTF-8";
  EXPECT_TRUE(Contains(sent, "\u2591")) << "░ in UTF-8";
  // The search leaves out the start of the sequence, since a colour may also be sent as the last
  // of several parameters.
  EXPECT_TRUE(Contains(sent, "93m")) << "bright yellow foreground";
  EXPECT_TRUE(Contains(sent, "44m")) << "blue background";
  EXPECT_TRUE(Contains(sent, "97m")) << "bright white foreground";
  EXPECT_TRUE(Contains(sent, "41m")) << "red background";
  EXPECT_TRUE(Contains(sent, "\033[5m") || Contains(sent, ";5m")) << "blink";

  // One changed cell: only it goes out.
  console.screen().at(3, 7) = {'X', 0x4F};
  console.Flush();
  sent = pty.WaitFor("X");
  EXPECT_TRUE(Contains(sent, "X"));
  EXPECT_FALSE(Contains(sent, "HELLO"));
  EXPECT_FALSE(Contains(sent, "\u2554"));
  // The limit leaves room for a cursor move and a colour change around one character, not for a
  // redrawn row.
  EXPECT_LT(sent.size(), 64u) << sent;

  // Nothing changed: nothing goes out.
  console.Flush();
  EXPECT_EQ(pty.Settle(), "");
}

TEST(TerminalConsole, EightColourTerminalUsesBoldForBrightColours) {
  Pty pty;
  TerminalConsole console(pty.Setup("screen"));
  ASSERT_EQ(console.depth(), ColourDepth::Eight);
  pty.WaitFor("\033[?1006h");
  Write(console, 2, 2, "BRIGHT", 0x1E);  // yellow (brown + intensity) on blue
  console.Flush();
  std::string sent = pty.WaitFor("BRIGHT");
  EXPECT_TRUE(Contains(sent, "33m")) << "yellow";
  EXPECT_TRUE(Contains(sent, "44m")) << "blue background";
  // Bold may stand alone, come last or come first among the parameters, so all three forms are
  // accepted.
  EXPECT_TRUE(Contains(sent, "\033[1m") || Contains(sent, ";1m") || Contains(sent, "[1;")) << "bold";
}

TEST(TerminalConsole, MonochromeTerminalShowsReverseAndReportsNoColour) {
  Pty pty;
  TerminalConsole console(pty.Setup("xterm-mono"));
  EXPECT_FALSE(console.HasColour());
  pty.WaitFor("\033[?1006h");
  Write(console, 2, 2, "CHOSEN", 112);
  console.Flush();
  std::string sent = pty.WaitFor("CHOSEN");
  EXPECT_TRUE(Contains(sent, "\033[7m") || Contains(sent, ";7m")) << "reverse video";
  // This prefix covers the background colours and underline, but also cursor moves to row 4 or
  // rows 40 to 49. The text is therefore kept in row 2.
  EXPECT_FALSE(Contains(sent, "\033[4")) << "no colours";
}

TEST(TerminalConsole, PlacesAndShapesTheCursor) {
  Pty pty;
  TerminalConsole console(pty.Setup("xterm-256color"));
  pty.WaitFor("\033[?1006h");
  console.SetCursor(5, 10, true, 6, 7);
  console.Flush();
  EXPECT_TRUE(Contains(pty.WaitFor("\033[5;10H"), "\033[5;10H"));
  console.SetCursor(5, 10, false, 6, 7);
  console.Flush();
  EXPECT_TRUE(Contains(pty.WaitFor("\033[?25l"), "\033[?25l")) << "hidden";
  console.SetCursor(7, 3, true, 4, 7);
  console.Flush();
  std::string sent = pty.WaitFor("\033[7;3H");
  EXPECT_TRUE(Contains(sent, "\033[?12;25h")) << "insert cursor is the very visible one: " << sent;
}

TEST(TerminalConsole, ReadsKeysAndClicksAndWaitsOutALoneEsc) {
  Pty pty;
  TerminalConsole console(pty.Setup("xterm-256color"));
  EXPECT_TRUE(console.HasMouse());
  EXPECT_TRUE(Contains(pty.WaitFor("\033[?1006h"), "\033[?1000h")) << "mouse reports switched on";
  EXPECT_FALSE(console.PollInput().has_value()) << "nothing typed: nothing, at once";

  // Five events in one write: F1, a left button press at column 10, row 5, its release (the same
  // report ending in a small 'm'), Enter and a capital A. They must be told apart without pauses
  // between them.
  pty.Type("\033OP\033[<0;10;5M\033[<0;10;5m\rA");
  console.WaitInput();
  std::vector<InputEvent> got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // PollInput() does not wait, so the loop asks again until all five events have come or two
  // seconds are over.
  while (got.size() < 5 && std::chrono::steady_clock::now() < deadline) {
    if (auto e = console.PollInput()) got.push_back(*e);
  }
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].scanCode, 59);
  EXPECT_EQ(got[1].kind, InputKind::MousePress);
  EXPECT_EQ(got[1].button, MouseButton::Left);
  EXPECT_EQ(got[1].column, 10);
  EXPECT_EQ(got[1].row, 5);
  EXPECT_EQ(got[2].kind, InputKind::MouseRelease);
  EXPECT_EQ(got[3].scanCode, 28);
  EXPECT_EQ(got[3].character, 13) << "Enter arrives as CR, not translated";
  EXPECT_EQ(got[4].character, 'A');
  // A terminal sends no shift state with a letter, so the capital itself has to yield it.
  EXPECT_EQ(got[4].shift, kShiftLeft);

  // A lone ESC: WaitInput returns with Esc once the escape delay has passed.
  pty.Type("\033");
  auto start = std::chrono::steady_clock::now();
  console.WaitInput();
  auto waited = std::chrono::steady_clock::now() - start;
  auto e = console.PollInput();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->scanCode, 1);
  EXPECT_EQ(e->character, 27);
  // Proves that the ESC was held back for a while in case more of a sequence followed; a pass at
  // once would mean no such wait.
  EXPECT_GE(waited, std::chrono::milliseconds(20));

  // Alt+r (ESC prefix) is not taken for Esc.
  pty.Type("\033r");
  console.WaitInput();
  e = console.PollInput();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->scanCode, 19);
  EXPECT_EQ(e->character, 0);
  EXPECT_EQ(e->shift, kShiftAlt);
}

TEST(TerminalConsole, ResizeRedrawsEverythingAndASmallTerminalIsClipped) {
  Pty pty;
  TerminalConsole console(pty.Setup("xterm-256color", /*signals=*/true));
  Write(console, 1, 1, "TOP", 7);
  Write(console, 25, 75, "CORNER", 7);
  console.Flush();
  ASSERT_TRUE(Contains(pty.WaitFor("CORN"), "CORN"));

  pty.Resize(20, 60);
  kill(getpid(), SIGWINCH);
  // The resize yields no input event, yet PollInput() must take in the new size and redraw. No
  // Flush() is called before the checks below.
  EXPECT_FALSE(console.PollInput().has_value());
  EXPECT_EQ(console.terminalRows(), 20);
  EXPECT_EQ(console.terminalColumns(), 60);
  std::string sent = pty.WaitFor("TOP");
  EXPECT_TRUE(Contains(sent, "TOP")) << "unchanged cells are drawn again after a resize";
  EXPECT_FALSE(Contains(sent, "CORN")) << "cells off the smaller terminal are not drawn";
  console.screen().at(25, 80) = {'Z', 7};  // off the terminal: kept, not drawn
  console.Flush();

  pty.Resize(30, 100);
  kill(getpid(), SIGWINCH);
  EXPECT_FALSE(console.PollInput().has_value());
  // The R in column 80 was replaced by Z while it was out of sight, so the word now ends in Z.
  sent = pty.WaitFor("CORNEZ");
  EXPECT_TRUE(Contains(sent, "CORNEZ")) << "the whole screen again, with what changed meanwhile";
}

TEST(TerminalConsole, GivesTheTerminalBackWhenItEnds) {
  Pty pty;
  struct termios before = pty.Modes();
  struct sigaction termBefore;
  // With a null action sigaction() changes nothing and merely reports the current handling.
  sigaction(SIGTERM, nullptr, &termBefore);
  {
    TerminalConsole console(pty.Setup("xterm-256color", true));
    struct sigaction termDuring;
    sigaction(SIGTERM, nullptr, &termDuring);
    EXPECT_NE(termDuring.sa_handler, termBefore.sa_handler) << "the console follows SIGTERM";
    struct termios during = pty.Modes();
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);
    // One console at a time: the second must be refused while the first lives. The last lines of
    // the test show that the place is free again afterwards.
    EXPECT_THROW(TerminalConsole second(pty.Setup("xterm-256color")), ConsoleUnavailable);
    // Drains the opening output, so that what is read after the block is what the console sent on
    // closing.
    pty.Settle();
  }
  std::string sent = pty.WaitFor("\033[?1049l");
  EXPECT_TRUE(Contains(sent, "\033[?1000l")) << "mouse reports off";
  EXPECT_TRUE(Contains(sent, "\033[?1049l")) << "alternate screen left";
  struct termios after = pty.Modes();
  // The flags the console must put back are compared one by one through a mask, not the whole
  // structure.
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(after.c_iflag & ICRNL, before.c_iflag & ICRNL);
  struct sigaction action;
  sigaction(SIGTERM, nullptr, &action);
  EXPECT_EQ(action.sa_handler, termBefore.sa_handler) << "the earlier SIGTERM handling is back";
  // A new console can be opened afterwards.
  TerminalConsole again(pty.Setup("xterm-256color"));
  EXPECT_TRUE(again.HasColour());
}

TEST(TerminalConsole, UnknownTerminalTypeIsUnavailable) {
  Pty pty;
  struct sigaction intBefore;
  sigaction(SIGINT, nullptr, &intBefore);
  // A constructor that throws gets no destructor call, so it must itself undo whatever it changed
  // before it failed. The signal check after this block covers that.
  try {
    TerminalConsole console(pty.Setup("no-such-terminal-type"));
    FAIL() << "opened";
  } catch (const ConsoleUnavailable& e) {
    EXPECT_TRUE(Contains(e.what(), "no-such-terminal-type")) << e.what();
  }
  struct sigaction action;
  sigaction(SIGINT, nullptr, &action);
  EXPECT_EQ(action.sa_handler, intBefore.sa_handler) << "the earlier SIGINT handling is back";
}

// Forks once the pty's reader thread sits in poll(): a fork while a thread
// is starting (and holds the allocator's lock) would leave the child stuck
// in its first allocation.
pid_t ForkQuietly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Empties the stdio buffers first; otherwise the child would inherit pending text and it could
  // be printed twice.
  std::fflush(nullptr);
  // The child has this one thread. The Pty reader goes on in the parent and collects there what
  // the child's console sends.
  return fork();
}

// A child process runs `body` with the console on the pty; returns its wait status.
int RunChild(const std::function<void()>& body) {
  pid_t pid = ForkQuietly();
  if (pid == 0) {
    struct rlimit noCore = {0, 0};
    // The deliberate crashes should leave no core files.
    setrlimit(RLIMIT_CORE, &noCore);
    body();
    // _exit() skips destructors, exit handlers and the rest of the test run. A normal return would
    // carry on with the tests in the child and join a reader thread that does not exist there.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(TerminalConsole, FatalSignalsGiveTheTerminalBackThenEndTheProgram) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGABRT, SIGSEGV}) {
    Pty pty;
    struct termios before = pty.Modes();
    int status = RunChild([&] {
      // A sanitizer's report of the deliberate crash is not wanted in the log.
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDERR_FILENO);
      TerminalConsole console(pty.Setup("xterm-256color", true));
      console.Flush();
      raise(sig);
      _exit(0);  // not reached when the signal ends the program
    });
    // Exit status 0 would mean that raise() returned and the body ran on. Other endings are
    // allowed because a sanitizer may turn a crash into an exit with an error status, which is why
    // the signal number is compared only when a signal ended the child.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig << " did not end the child";
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    std::string sent = pty.WaitFor("\033[?1049l");
    EXPECT_TRUE(Contains(sent, "\033[?1049l")) << "signal " << sig;
    EXPECT_TRUE(Contains(sent, "\033[?1000l")) << "signal " << sig;
    // The child has already gone, so modes found restored here were put back on its way out.
    struct termios after = pty.Modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << "signal " << sig;
  }
}

TEST(TerminalConsole, AStopGivesTheTerminalBackAndGoingOnTakesItAgain) {
  Pty pty;
  struct termios before = pty.Modes();
  // Forks directly because RunChild() waits for the child's end, while this test has to act in
  // between.
  pid_t pid = ForkQuietly();
  if (pid == 0) {
    setpgid(0, 0);  // a process group of its own, so that the stop is not discarded
    TerminalConsole console(pty.Setup("xterm-256color", true));
    Write(console, 1, 1, "BEFORE", 7);
    console.Flush();
    raise(SIGTSTP);
    // raise() returns once the child is continued. No Flush() follows this change, so the redraw
    // after going on has to bring it to the terminal.
    Write(console, 1, 1, "AFTER", 7);
    try {
      console.WaitInput();
    } catch (...) {
      // An exception must not climb into the child's copy of the test framework; status 3 tells
      // the parent about it.
      _exit(3);
    }
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  // Whatever the checks find, the child does not outlive the test.
  struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper() {
      if (reaped) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{pid};
  int status = 0;
  // WUNTRACED makes waitpid() return for a stop as well. Without it the parent would wait for the
  // end of a child that is standing still.
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the child was not stopped";
  std::string sent = pty.WaitFor("\033[?1049l");
  EXPECT_TRUE(Contains(sent, "\033[?1049l")) << "alternate screen left while stopped";
  EXPECT_TRUE(Contains(sent, "\033[?1000l")) << "mouse reports off while stopped";
  struct termios stopped = pty.Modes();
  EXPECT_EQ(stopped.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));

  kill(pid, SIGCONT);
  sent = pty.WaitFor("AFTER");
  EXPECT_TRUE(Contains(sent, "\033[?1049h")) << "alternate screen again";
  EXPECT_TRUE(Contains(sent, "\033[?1000h")) << "mouse reports again";
  EXPECT_TRUE(Contains(sent, "AFTER")) << "the screen drawn anew: " << sent;
  struct termios going = pty.Modes();
  EXPECT_FALSE(going.c_lflag & (ICANON | ECHO)) << "raw input again";
  // Any key ends the child's WaitInput(), and the child then exits with 0.
  pty.Type("q");
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // From here the process number may be given to another process, so the Reaper must no longer
  // signal it.
  reaper.reaped = true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TerminalConsole, OpeningNeedsATerminalOfEightyByTwentyFive) {
  struct Case {
    const char* name;
    int rows, columns;
    bool terminal;
    const char* reason;
  } cases[] = {
      {"not a terminal", 25, 80, false, "must be a terminal"},
      {"too small", 24, 100, true, "the terminal is 100 x 24; at least 80 x 25 is needed"},
      {"big enough", 25, 80, true, ""},
  };
  for (const Case& c : cases) {
    Pty pty(c.rows, c.columns);
    // The child has its own memory, so the reason for a refusal comes back through a pipe.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    int status = RunChild([&] {
      close(pipeFds[0]);
      int in = c.terminal ? pty.slave() : open("/dev/null", O_RDONLY);
      // OpenTerminalConsole() takes no arguments, so the case is set up through the standard
      // descriptors and TERM, inside the child where the test process is not affected.
      dup2(in, STDIN_FILENO);
      dup2(pty.slave(), STDOUT_FILENO);
      setenv("TERM", "xterm-256color", 1);
      std::string reason;
      try {
        // The console is destroyed at the end of the try block, before the child writes to the
        // pipe.
        auto console = OpenTerminalConsole();
      } catch (const ConsoleUnavailable& e) {
        reason = e.what();
      }
      ssize_t ignored = write(pipeFds[1], reason.data(), reason.size());
      (void)ignored;
      _exit(0);
    });
    // The parent's copy of the write end must be closed before reading; otherwise read() would
    // wait forever when the child has written nothing. The child has ended by now, and its short
    // reason waits in the pipe.
    close(pipeFds[1]);
    char buf[256];
    ssize_t n = read(pipeFds[0], buf, sizeof buf);
    close(pipeFds[0]);
    EXPECT_TRUE(WIFEXITED(status)) << c.name;
    // End of file gives 0 and an error gives -1; both become an empty string.
    std::string reason(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (*c.reason == '\0') {
      EXPECT_EQ(reason, "") << c.name;
    } else {
      EXPECT_TRUE(Contains(reason, c.reason)) << c.name << ": " << reason;
    }
  }
}

}  // namespace
}  // namespace shiptab

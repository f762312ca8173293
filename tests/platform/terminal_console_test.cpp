// The terminal console against a pseudo-terminal: what it sends for the
// cells and the cursor, what it reads back as events, how it follows a
// resize and how it gives the terminal back, a fatal signal included.
#include "platform/terminal_console.h"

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
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace shiptab {
namespace {

// A pseudo-terminal whose output side is read into a string by a thread.
class Pty {
 public:
  // The default size is the smallest the console accepts, so tests that do not care about size
  // need not give one.
  explicit Pty(int rows = 25, int columns = 80) {
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    // The stream gets its own duplicate of the descriptor, so fclose in the destructor closes that
    // one and slave_ can be closed separately.
    output_ = fdopen(dup(slave_), "w");
    // Started in the constructor body and as the last step: by then the descriptor is open and the
    // members declared after reader_, which Read uses, are initialised.
    reader_ = std::thread([this] { Read(); });
  }
  ~Pty() {
    // The thread must end before the descriptors close, or it could poll a closed or reused
    // number. Its poll times out after 10 ms, so the join is short.
    stop_ = true;
    reader_.join();
    std::fclose(output_);
    close(slave_);
    close(master_);
  }
  // The console borrows the descriptor and the stream, which stay owned by this object, so a test
  // declares the Pty before the console and lets it outlive it.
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
    // Swapping hands the bytes over and empties the buffer under one lock, so no byte is lost or
    // returned twice.
    s.swap(received_);
    return s;
  }
  // Waits up to five seconds for the received bytes to contain `text`, then
  // until the output has been quiet for 50 ms; returns everything received.
  std::string WaitFor(const std::string& text) {
    std::string all;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Running out of time is no failure here: the caller gets what did arrive and checks it with
    // Contains.
    while (std::chrono::steady_clock::now() < deadline) {
      // The pieces are gathered before searching, because a text may be split between two reads,
      // such as HEL and LO.
      all += Take();
      if (all.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Output after the awaited text belongs to the same answer. Without this wait it would show up
    // in the next check; a terminal that never falls quiet would keep the loop going.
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
  // Bytes written to the master side reach the console as if typed. The ASSERT leaves only this
  // helper, so the calling test goes on after a failure.
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  void Resize(int rows, int columns) {
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    // This changes the size the kernel reports. The test process does not have this terminal as
    // its controlling one, so the tests send SIGWINCH themselves.
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  struct termios Modes() const {
    struct termios t;
    tcgetattr(slave_, &t);
    return t;
  }
  int slave() const { return slave_; }

 private:
  void Read() {
    while (!stop_) {
      struct pollfd p = {master_, POLLIN, 0};
      // The 10 ms limit brings the loop back to stop_ even when nothing is sent.
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      // The lock covers the append alone, so Take never waits for a poll or a read.
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buf, static_cast<size_t>(n));
    }
  }
  int master_ = -1, slave_ = -1;
  std::FILE* output_ = nullptr;
  std::thread reader_;
  // Set by the destructor's thread and read by the reader thread, hence atomic.
  std::atomic<bool> stop_{false};
  // Guards received_, which the reader thread fills and Take empties.
  std::mutex mutex_;
  std::string received_;
};

// Changes the cells in memory only; nothing is sent before Flush. Each byte takes one cell and
// there is no wrapping, so the text has to fit its row.
void Write(Console& c, int row, int column, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) c.screen().at(row, column + static_cast<int>(i)) = {static_cast<uint8_t>(text[i]), attribute};
}

bool Contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

TEST(TerminalLook, ColoursAndMonochromeAttributes) {
  // PC colours to the terminal's numbers: blue and red, cyan and brown swap.
  const int terminalColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // Bits 0 and 2 change places and the others stay: 3 (binary 011) becomes 6 (110), and 9 becomes
  // 12 because the intensity bit 8 is kept.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(TerminalColourOf(c), terminalColour[c]) << "PC colour " << c;

  // Every foreground on every background has its own look; with 8 colours
  // the bright foregrounds are bold.
  std::set<std::pair<int, int>> looks16, looks8;
  // The low four bits are the foreground and the next three the background, 16 * 8 = 128 pairs.
  // Bit 7 is blink and is left out of the count.
  for (int a = 0; a < 128; ++a) {
    TerminalLook l16 = LookOfAttribute(static_cast<uint8_t>(a), ColourDepth::Sixteen);
    TerminalLook l8 = LookOfAttribute(static_cast<uint8_t>(a), ColourDepth::Eight);
    looks16.insert({l16.foreground, l16.background});
    // Packs foreground and bold into one number without clashes, as the foreground is below 8:
    // plain 3 gives 6, bold 3 gives 7.
    looks8.insert({l8.foreground * 2 + l8.bold, l8.background});
    EXPECT_FALSE(l16.bold) << a;
    EXPECT_EQ(l8.bold, (a & 8) != 0) << a;
    EXPECT_LT(l8.foreground, 8) << a;
  }
  EXPECT_EQ(looks16.size(), 128u);
  EXPECT_EQ(looks8.size(), 128u);
  EXPECT_EQ(LookOfAttribute(7, ColourDepth::Sixteen), (TerminalLook{.foreground = 7, .background = 0}));
  // 0x1E is foreground 14 on background 1. Swapping bits turns 14 into 11 and 1 into 4; with eight
  // colours the 11 becomes 3 plus bold.
  EXPECT_EQ(LookOfAttribute(0x1E, ColourDepth::Sixteen), (TerminalLook{.foreground = 11, .background = 4}));
  EXPECT_EQ(LookOfAttribute(0x1E, ColourDepth::Eight), (TerminalLook{.foreground = 3, .background = 4, .bold = true}));
  EXPECT_TRUE(LookOfAttribute(148, ColourDepth::Sixteen).blink);  // blinking red on blue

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
    // The whole look is compared, so a flag that a case does not name must be off.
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

TEST(TerminalConsole, SendsOnlyChangedCellsAsUnicodeWithColours) {
  Pty pty;
  TerminalConsole console(pty.Setup("xterm-256color"));
  ASSERT_EQ(console.depth(), ColourDepth::Sixteen);
  ASSERT_TRUE(console.HasColour());
  // Waiting also removes the start-up output, so the checks below see only what Flush sends.
  pty.WaitFor("\033[?1006h");  // the last thing the console sends when it starts
  console.screen().at(1, 1) = {201, 0x1E};  // ╔ yellow on blue
  console.screen().at(1, 2) = {205, 0x1E};  // ═
  Write(console, 3, 5, "HELLO", 0x4F);      // white on red
  console.screen().at(5, 1) = {176, 0x87};  // ░ blinking light grey
  console.Flush();
  // HELLO is not the last thing drawn: the shade in row 5 may follow it, and the quiet period in
  // WaitFor catches that too.
  std::string sent = pty.WaitFor("HELLO");
  EXPECT_TRUE(Contains(sent, "\u2554\u2550")) << "╔═ in UTF-8";
  EXPECT_TRUE(Contains(sent, "\u2591")) << "░ in UTF-8";
  // Foreground 14 maps to 11, which is 8 + 3 and goes out as 90 + 3; background 1 maps to 4 and
  // goes out as 40 + 4. For 0x4F the same sums give 97 and 41.
  EXPECT_TRUE(Contains(sent, "93m")) << "bright yellow foreground";
  EXPECT_TRUE(Contains(sent, "44m")) << "blue background";
  EXPECT_TRUE(Contains(sent, "97m")) << "bright white foreground";
  EXPECT_TRUE(Contains(sent, "41m")) << "red background";
  // The blink code may stand alone or close a longer sequence, so both spellings pass.
  EXPECT_TRUE(Contains(sent, "\033[5m") || Contains(sent, ";5m")) << "blink";

  // One changed cell: only it goes out.
  console.screen().at(3, 7) = {'X', 0x4F};
  console.Flush();
  sent = pty.WaitFor("X");
  EXPECT_TRUE(Contains(sent, "X"));
  EXPECT_FALSE(Contains(sent, "HELLO"));
  EXPECT_FALSE(Contains(sent, "\u2554"));
  // The bound leaves room for a cursor move and colours around one character, but not for a redraw
  // of the row or the screen.
  EXPECT_LT(sent.size(), 64u) << sent;

  // Nothing changed: nothing goes out.
  console.Flush();
  // There is no text to wait for, so a fixed pause shows the silence.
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
  // 14 becomes 3 plus bold here, so the code is 30 + 3 and the brightness has to come from the
  // bold checked below.
  EXPECT_TRUE(Contains(sent, "33m")) << "yellow";
  EXPECT_TRUE(Contains(sent, "44m")) << "blue background";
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
  // This prefix begins the background codes 40 to 47 and also underline, so neither may appear.
  EXPECT_FALSE(Contains(sent, "\033[4")) << "no colours";
}

TEST(TerminalConsole, PlacesAndShapesTheCursor) {
  Pty pty;
  TerminalConsole console(pty.Setup("xterm-256color"));
  pty.WaitFor("\033[?1006h");
  console.SetCursor(5, 10, true, 6, 7);
  console.Flush();
  // The sequence carries row, then column, both counted from 1 like the arguments of SetCursor.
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

  // F1, a left press and release at column 10, row 5, Enter and a capital A arrive in one write,
  // so the console has to split the bytes into five events. The mouse report puts the column
  // before the row.
  pty.Type("\033OP\033[<0;10;5M\033[<0;10;5m\rA");
  console.WaitInput();
  std::vector<InputEvent> got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // PollInput does not wait, so the loop keeps asking; the deadline stops it if an event never
  // comes.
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
  // The terminal sends only the letter; the shift state is derived from its being a capital.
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
  // ESC also begins longer sequences, so an answer that came at once would mean the console had
  // not waited for a possible rest.
  EXPECT_GE(waited, std::chrono::milliseconds(20));

  // Alt+r (ESC prefix) is not taken for Esc.
  pty.Type("\033r");
  console.WaitInput();
  e = console.PollInput();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->scanCode, 19);
  // As with the BIOS, an Alt combination has a scan code and no character.
  EXPECT_EQ(e->character, 0);
  EXPECT_EQ(e->shift, kShiftAlt);
}

TEST(TerminalConsole, ResizeRedrawsEverythingAndASmallTerminalIsClipped) {
  Pty pty;
  TerminalConsole console(pty.Setup("xterm-256color", /*signals=*/true));
  Write(console, 1, 1, "TOP", 7);
  Write(console, 25, 75, "CORNER", 7);
  console.Flush();
  // The final R lies in the bottom right corner, a cell terminals treat specially, so it may not
  // arrive in one run with the letters before it.
  ASSERT_TRUE(Contains(pty.WaitFor("CORN"), "CORN"));

  pty.Resize(20, 60);
  kill(getpid(), SIGWINCH);
  // PollInput itself takes up the new size and redraws, as no Flush follows. The resize is not
  // reported as an input event.
  EXPECT_FALSE(console.PollInput().has_value());
  EXPECT_EQ(console.terminalRows(), 20);
  EXPECT_EQ(console.terminalColumns(), 60);
  std::string sent = pty.WaitFor("TOP");
  EXPECT_TRUE(Contains(sent, "TOP")) << "unchanged cells are drawn again after a resize";
  EXPECT_FALSE(Contains(sent, "CORN")) << "cells off the smaller terminal are not drawn";
  console.screen().at(25, 80) = {'Z', 7};  // off the terminal: kept, not drawn
  // Flushing while the cell is off the terminal checks that it is not marked as sent; otherwise
  // the Z would be missing after the terminal grows.
  console.Flush();

  pty.Resize(30, 100);
  kill(getpid(), SIGWINCH);
  EXPECT_FALSE(console.PollInput().has_value());
  sent = pty.WaitFor("CORNEZ");
  // Z at column 80 replaced the last letter of CORNER. With 100 columns that cell is no longer in
  // the corner, so the word can arrive whole.
  EXPECT_TRUE(Contains(sent, "CORNEZ")) << "the whole screen again, with what changed meanwhile";
}

TEST(TerminalConsole, GivesTheTerminalBackWhenItEnds) {
  Pty pty;
  struct termios before = pty.Modes();
  struct sigaction termBefore;
  sigaction(SIGTERM, nullptr, &termBefore);
  {
    TerminalConsole console(pty.Setup("xterm-256color", true));
    struct sigaction termDuring;
    sigaction(SIGTERM, nullptr, &termDuring);
    EXPECT_NE(termDuring.sa_handler, termBefore.sa_handler) << "the console follows SIGTERM";
    struct termios during = pty.Modes();
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);
    // One console at a time: the second is refused while the first lives, and the checks after the
    // block show that the first still restores everything.
    EXPECT_THROW(TerminalConsole second(pty.Setup("xterm-256color")), ConsoleUnavailable);
    // Drops the start-up output, so the sequences found below were sent by the destructor.
    pty.Settle();
  }
  std::string sent = pty.WaitFor("\033[?1049l");
  EXPECT_TRUE(Contains(sent, "\033[?1000l")) << "mouse reports off";
  EXPECT_TRUE(Contains(sent, "\033[?1049l")) << "alternate screen left";
  struct termios after = pty.Modes();
  // Only the flags that decide line editing, echo and signal keys are compared, not the whole mode
  // word.
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(after.c_iflag & ICRNL, before.c_iflag & ICRNL);
  struct sigaction action;
  sigaction(SIGTERM, nullptr, &action);
  EXPECT_EQ(action.sa_handler, termBefore.sa_handler) << "the earlier SIGTERM handling is back";
  // A new console can be opened afterwards.
  TerminalConsole again(pty.Setup("xterm-256color"));
  // Opening succeeds here only if the destructor also gave up the one-console claim.
  EXPECT_TRUE(again.HasColour());
}

TEST(TerminalConsole, UnknownTerminalTypeIsUnavailable) {
  Pty pty;
  struct sigaction intBefore;
  sigaction(SIGINT, nullptr, &intBefore);
  try {
    TerminalConsole console(pty.Setup("no-such-terminal-type"));
    FAIL() << "opened";
  } catch (const ConsoleUnavailable& e) {
    EXPECT_TRUE(Contains(e.what(), "no-such-terminal-type")) << e.what();
  }
  struct sigaction action;
  sigaction(SIGINT, nullptr, &action);
  // The constructor threw, so no destructor ran: whatever it had changed before failing it had to
  // undo itself.
  EXPECT_EQ(action.sa_handler, intBefore.sa_handler) << "the earlier SIGINT handling is back";
}

// A child process runs `body` with the console on the pty; returns its wait status.
int RunChild(const std::function<void()>& body) {
  // Buffered output would be copied into the child by fork and could be printed twice.
  std::fflush(nullptr);
  // Only the calling thread exists in the child. The Pty's reader stays in the parent and collects
  // what the child sends.
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit noCore = {0, 0};
    // Some of the bodies crash on purpose and should leave no core file behind.
    setrlimit(RLIMIT_CORE, &noCore);
    body();
    // _exit keeps the child from returning into the test runner and from running the parent's
    // destructors and exit handlers.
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
    // Any end but a clean exit passes, because a sanitizer may turn a crash into an exit with an
    // error code. The signal number is compared only when a signal did end the child.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig << " did not end the child";
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    // The parent still holds the slave side open, so the child's last output can be read after its
    // death.
    std::string sent = pty.WaitFor("\033[?1049l");
    EXPECT_TRUE(Contains(sent, "\033[?1049l")) << "signal " << sig;
    EXPECT_TRUE(Contains(sent, "\033[?1000l")) << "signal " << sig;
    // Terminal modes belong to the device, not to the process, so the parent sees whether the
    // dying child put them back.
    struct termios after = pty.Modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << "signal " << sig;
  }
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
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    int status = RunChild([&] {
      close(pipeFds[0]);
      // Only standard input is swapped for a non-terminal; standard output stays on the pty, so
      // the refusal is due to the input.
      int in = c.terminal ? pty.slave() : open("/dev/null", O_RDONLY);
      dup2(in, STDIN_FILENO);
      dup2(pty.slave(), STDOUT_FILENO);
      setenv("TERM", "xterm-256color", 1);
      std::string reason;
      try {
        // The console is destroyed at the end of the try block, before the reason is written to
        // the pipe.
        auto console = OpenTerminalConsole();
      } catch (const ConsoleUnavailable& e) {
        reason = e.what();
      }
      ssize_t ignored = write(pipeFds[1], reason.data(), reason.size());
      (void)ignored;
      _exit(0);
    });
    // The parent's copy of the write end must go first: with an empty reason nothing is written,
    // and read would otherwise wait forever instead of seeing the end.
    close(pipeFds[1]);
    char buf[256];
    ssize_t n = read(pipeFds[0], buf, sizeof buf);
    close(pipeFds[0]);
    // An empty reason means success, so a child that crashed must be told apart by its exit
    // status.
    EXPECT_TRUE(WIFEXITED(status)) << c.name;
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

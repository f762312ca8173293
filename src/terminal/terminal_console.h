// The console on a real terminal: each cell of the 80 x 25 screen buffer is
// shown as its code page 437 glyph in Unicode with the PC colours of its
// attribute (or, on a monochrome terminal, normal, reverse, bold, underline
// and dim), and the terminal's keys and xterm mouse reports are decoded into
// PC events (terminal/terminal_keys.h). The terminal's escape sequences come
// from its terminfo entry (read through ncursesw, terminal/terminal_probe.h)
// once, at the start; each flush then sends the changed cells in a single
// write.
//
// It owns the terminal while it lives: raw input, the alternate screen, the
// mouse reports. The terminal is restored when it ends, at exit, when a
// fatal signal (SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGFPE, SIGBUS)
// ends the program, after which the signal takes its course, and while a
// SIGTSTP has the program stopped. Only one terminal console exists at a
// time. Waiting for input blocks in poll(): an idle program uses no
// processor time.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "terminal/terminal_keys.h"

namespace shiptab {

// How many colours the terminal gives the PC attributes.
enum class ColourDepth {
  Monochrome,  // no colours: attributes become normal, reverse, bold, underline, dim
  Eight,       // 8 colours: bright foregrounds are bold
  Sixteen,     // 16 colours: bright foregrounds are colours 8-15
};

// How one PC attribute is shown: terminal colours (the terminal's numbers:
// 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white,
// 8-15 their bright forms; -1 on a monochrome terminal) and attributes.
struct TerminalLook {
  int foreground = -1, background = -1;
  bool bold = false, blink = false, reverse = false, underline = false, dim = false, invisible = false;
  bool operator==(const TerminalLook&) const = default;
};

// The look of `attribute` (foreground bits 0-3, background bits 4-6, blink
// bit 7) at `depth`. Monochrome follows the PC monochrome adapter: a
// background brighter than the foreground is reverse video, foreground 1 on
// black is underlined, the intensity bit is bold, dark grey on black (the
// shadow) is dim, and a foreground equal to its background is invisible.
TerminalLook LookOfAttribute(uint8_t attribute, ColourDepth depth);

// The terminal's colour number for PC colour `colour` (0-15: 1 blue,
// 2 green, 4 red, 6 brown ... 8-15 their bright forms).
int TerminalColourOf(int colour);

// The terminal cursor for a PC cursor shape: 0 hidden (not visible, start
// line above the end line, or the start line's bit 5 set as the BIOS hides
// it), 2 for a tall insert-like cursor (four or more scan lines: colour 4-7,
// monochrome 5-13), 1 for the normal underline cursor.
int CursorVisibility(bool visible, int startLine, int endLine);

class TerminfoEntry;

// The escape sequences one terminal is drawn with, worked out from its
// terminfo entry when the console starts: for each of the 256 PC attributes
// the sequence that sets its whole look (attributes reset, then modes, then
// colours) and its colours alone, the cursor addresses of the 80 x 25
// screen, and what starts, clears, bells and ends the screen. Sequences
// absent from the entry are empty.
class TerminalSequences {
 public:
  // Reads the entry of `type` for the terminal on `fd`. Throws
  // ConsoleUnavailable with a one-line reason when terminfo does not know
  // the type or the terminal cannot address the cursor.
  TerminalSequences(const std::string& type, int fd);
  ~TerminalSequences();
  TerminalSequences(const TerminalSequences&) = delete;
  TerminalSequences& operator=(const TerminalSequences&) = delete;

  // 16 colours need 16 colours and 128 pairs in the entry, 8 colours 8 and
  // 64, and either needs a way to set foreground and background.
  ColourDepth depth() const { return depth_; }
  const TerminalLook& look(uint8_t attribute) const { return looks_[attribute]; }
  // Appends to `out` what takes the terminal from the look of attribute
  // `from` (-1: not known) to the look of `to`: nothing when they look the
  // same, only the colours that differ when the modes (bold, blink ...) are
  // the same, otherwise the whole look of `to`.
  void AppendLookChange(std::string& out, int from, uint8_t to) const {
    if (SameLook(from, to)) return;
    const Shown& next = shown_[to];
    if (from < 0 || shown_[from].modes != next.modes) {
      out += next.whole;
      return;
    }
    const Shown& now = shown_[from];
    if (now.foreground != next.foreground) out += next.setForeground;
    if (now.background != next.background) out += next.setBackground;
  }
  // True when attributes `a` (-1: not known) and `b` are sent alike.
  bool SameLook(int a, uint8_t b) const { return a >= 0 && lookId_[a] == lookId_[b]; }
  // The whole look of `attribute`, as sent from an unknown state.
  const std::string& WholeLook(uint8_t attribute) const { return shown_[attribute].whole; }
  // Moves the cursor to 1-based `row`, `column`: any place the terminal
  // has, those of the 80 x 25 screen kept once made. The reference holds
  // until the next call.
  const std::string& CursorAddress(int row, int column) const;
  // The scrolling region set to the terminal's `rows`.
  std::string ScrollRegion(int rows) const;
  // The rows and columns in the entry (-1 when absent).
  int entryRows() const { return entryRows_; }
  int entryColumns() const { return entryColumns_; }
  // Auto-margins: writing the last column wraps; with the newline glitch
  // (xenl) the wrap waits for the next character.
  bool autoMargins() const { return autoMargins_; }
  bool newlineGlitch() const { return newlineGlitch_; }
  // Clearing fills with the background colour set (bce).
  bool backColourErase() const { return backColourErase_; }

  std::string enterScreen;    // smcup: the alternate screen
  std::string leaveScreen;    // rmcup
  std::string resetModes;     // rmir, then smam or rmam: no insert mode, margins as the entry says
  std::string clearScreen;    // clear
  std::string clearToEnd;     // el: to the end of the line
  std::string attributesOff;  // sgr0
  std::string defaultColours; // op
  std::string marginsOff, marginsOn;  // rmam, smam
  std::string cursorHidden, cursorNormal, cursorVeryVisible;  // civis, cnorm, cvvis
  std::string bell;           // bel, or the visible flash when the terminal has no bell
  std::string keypadLocal;    // rmkx
  std::string keyMouse;       // kmous

  // The string capability `name` as the entry has it (for the key sequences).
  std::string Capability(const char* name) const;

 private:
  // The size, margin flags and the plain sequences of the public members.
  void ReadEntry(const TerminfoEntry& e);

  struct Shown {
    std::string whole, setForeground, setBackground;
    int modes = 0, foreground = -1, background = -1;
  };
  std::unique_ptr<TerminfoEntry> entry_;
  ColourDepth depth_ = ColourDepth::Monochrome;
  std::array<TerminalLook, 256> looks_{};
  std::array<Shown, 256> shown_{};
  std::array<uint8_t, 256> lookId_{};  // the first attribute sent alike
  mutable std::vector<std::string> cursorAddresses_;
  mutable std::string farAddress_;
  int entryRows_ = -1, entryColumns_ = -1;
  bool autoMargins_ = false, newlineGlitch_ = false, backColourErase_ = false;
};

// Where the terminal console reads and writes. The descriptors are not
// owned and must outlive the console.
struct TerminalSetup {
  int inputFd = 0;                 // the terminal's input
  std::FILE* output = stdout;      // the terminal's output (written through its descriptor)
  std::string termType;            // terminal type; empty: $TERM
  bool handleSignals = true;       // restore the terminal on fatal signals and SIGTSTP, follow SIGWINCH
};

class TerminalConsole : public Console {
 public:
  // Takes over the terminal. Throws ConsoleUnavailable with a one-line reason
  // when the terminal type is unknown or cannot address the cursor, or a
  // terminal console already exists. The size is the terminal's own, else
  // LINES and COLUMNS, else the terminal type's; it is not checked here
  // (OpenTerminalConsole does).
  explicit TerminalConsole(const TerminalSetup& setup);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Sends the cells changed since the last flush, then the cursor, in one
  // write. Write failures are ignored: a terminal that has gone shows up as
  // the end of its input.
  void Flush() override;
  // Flushes, reads what the terminal has sent without waiting, and returns
  // the next event. A lone Esc is reported once the escape delay (25 ms, or
  // $ESCDELAY) has passed without more bytes. Throws ConsoleUnavailable when
  // the terminal has closed.
  std::optional<InputEvent> PollInput() override;
  // Flushes and blocks until an event is ready; a resize of the terminal
  // meanwhile redraws the whole screen. Throws ConsoleUnavailable when the
  // terminal has closed.
  void WaitInput() override;
  // Flushes, then sleeps.
  void Pause(int milliseconds) override;
  void SetCursor(int row, int column, bool visible, int startLine, int endLine) override;
  // The terminal bell (a visible flash where it has none).
  void Beep() override;
  // The terminal has one sound: every effect is the bell.
  void PlaySound(int number) override;
  bool HasColour() const override { return depth_ != ColourDepth::Monochrome; }
  // True when the terminal takes xterm mouse reports.
  bool HasMouse() const override { return mouse_; }
  // The terminal shows its own pointer; this only records the wish.
  void ShowMouse(bool visible) override { mouseShown_ = visible; }
  // Reported mouse positions are moved into the box, as the PC mouse could
  // not leave it.
  void ConfineMouse(int top, int left, int bottom, int right) override;

  ColourDepth depth() const { return depth_; }
  // True when glyphs are drawn as Unicode (a UTF-8 locale was found);
  // otherwise they are drawn as ASCII look-alikes.
  bool unicode() const { return unicode_; }
  // The terminal's size as last seen.
  int terminalRows() const;
  int terminalColumns() const;

 private:
  void Close();
  static void CloseAtExit();
  // The parts of opening: the pipe that wakes the input wait on a resize,
  // the terminal's size, the bytes of each code page 437 character.
  void OpenWakePipe();
  void ReadSize();
  void BuildGlyphs();
  void RegisterTerminfoKeys();
  void BuildRestoreSequences();
  // Appends the changed cells of the top `rows` x `columns` of the screen
  // to out_ and takes them into the shadow copy; false when none changed.
  bool AppendChangedCells(int rows, int columns);
  // Appends cell `column` of `row` (1-based; `cells` is the row).
  void AppendCell(int row, int column, const Cell* cells);
  void Resize();
  // Waits up to `timeoutMs` (-1: no limit) for bytes or a resize and reads them.
  void Gather(int timeoutMs);
  // Settles an unfinished escape sequence once the escape delay has passed.
  void SettleIfStale();
  // Moves the decoder's events, fitted to the screen, into pending_.
  void Pump();
  int MillisecondsSinceInput() const;

  std::unique_ptr<TerminalSequences> terminal_;
  int inputFd_ = -1, outputFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  bool open_ = false;
  bool handleSignals_ = true;
  ColourDepth depth_ = ColourDepth::Monochrome;
  bool unicode_ = false;
  bool mouse_ = false, mouseShown_ = false;
  int escapeDelayMs_ = 25;
  long long lastInputMs_ = 0;
  int rows_ = kScreenRows, columns_ = kScreenColumns;  // the terminal's size

  // The UTF-8 (or ASCII) bytes of each code page 437 code.
  struct Glyph {
    char bytes[4];
    uint8_t length;
  };
  std::array<Glyph, 256> glyphs_{};
  std::array<Cell, kScreenRows * kScreenColumns> shadow_{};
  bool shadowValid_ = false;
  std::string out_;  // the bytes of one flush

  // What the terminal shows now: the look last sent (-1: not known) and the
  // cursor's 1-based place (row -1: not known).
  int shownLook_ = -1;
  int atRow_ = -1, atColumn_ = -1;

  int cursorRow_ = 1, cursorColumn_ = 1, cursorStart_ = 6, cursorEnd_ = 7;
  bool cursorVisible_ = true;
  int shownCursorMode_ = -1, shownCursorRow_ = 0, shownCursorColumn_ = 0;

  TerminalKeyDecoder decoder_;
  MouseBox confine_;
  std::deque<InputEvent> pending_;
};

// Opens the console on the program's own terminal (standard input and
// output). Throws ConsoleUnavailable with a one-line reason when they are
// not a terminal, TERM is unset or unknown, or the terminal is smaller than
// 80 x 25.
std::unique_ptr<Console> OpenTerminalConsole();

}  // namespace shiptab

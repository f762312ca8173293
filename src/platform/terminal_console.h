// The console on a real terminal, drawn with ncursesw: each cell of the
// 80 x 25 screen buffer is shown as its code page 437 glyph in Unicode with
// the PC colours of its attribute (or, on a monochrome terminal, normal,
// reverse, bold, underline and dim), and the terminal's keys and xterm mouse
// reports are decoded into PC events (platform/terminal_keys.h).
//
// It owns the terminal while it lives: raw input, the alternate screen, the
// mouse reports. The terminal is restored when it ends, at exit, and when a
// fatal signal (SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGFPE, SIGBUS)
// ends the program, after which the signal takes its course. Only one
// terminal console exists at a time. Waiting for input blocks in poll(): an
// idle program uses no processor time.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/terminal_keys.h"

struct screen;  // ncurses

namespace shiptab {

// How many colours the terminal gives the PC attributes.
enum class ColourDepth {
  Monochrome,  // no colours: attributes become normal, reverse, bold, underline, dim
  Eight,       // 8 colours: bright foregrounds are bold
  Sixteen,     // 16 colours: bright foregrounds are colours 8-15
};

// How one PC attribute is shown: a colour pair (see ColourPairOf) and
// terminal attributes.
struct TerminalLook {
  int pair = 0;
  bool bold = false, blink = false, reverse = false, underline = false, dim = false, invisible = false;
  bool operator==(const TerminalLook&) const = default;
};

// The look of `attribute` (foreground bits 0-3, background bits 4-6, blink
// bit 7) at `depth`. Monochrome follows the PC monochrome adapter: a
// background brighter than the foreground is reverse video, foreground 1 on
// black is underlined, the intensity bit is bold, dark grey on black (the
// shadow) is dim, and a foreground equal to its background is invisible.
TerminalLook LookOfAttribute(uint8_t attribute, ColourDepth depth);

// The colour pair number used for PC foreground `fg` (0-15) on background
// `bg` (0-7): pair 0 is light grey on black; Sixteen uses 128 pairs, Eight 64.
int ColourPairOf(int fg, int bg, ColourDepth depth);

// The terminal cursor for a PC cursor shape: 0 hidden (not visible, start
// line above the end line, or the start line's bit 5 set as the BIOS hides
// it), 2 for a tall insert-like cursor (four or more scan lines: colour 4-7,
// monochrome 5-13), 1 for the normal underline cursor.
int CursorVisibility(bool visible, int startLine, int endLine);

// Where the terminal console reads and writes. The descriptors are not
// owned and must outlive the console.
struct TerminalSetup {
  int inputFd = 0;                 // the terminal's input
  std::FILE* output = stdout;      // the terminal's output
  std::string termType;            // terminal type; empty: $TERM
  bool handleSignals = true;       // restore the terminal on fatal signals, follow SIGWINCH
};

class TerminalConsole : public Console {
 public:
  // Takes over the terminal. Throws ConsoleUnavailable with a one-line reason
  // when the terminal type is unknown or a terminal console already exists.
  // The size is not checked here (OpenTerminalConsole does).
  explicit TerminalConsole(const TerminalSetup& setup);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Sends the cells changed since the last flush, then the cursor.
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
  void SetUpColours();
  void RegisterTerminfoKeys();
  void BuildRestoreSequence();
  void DrawCell(int row, int column, const Cell& cell);
  void Resize();
  // Waits up to `timeoutMs` (-1: no limit) for bytes or a resize and reads them.
  void Gather(int timeoutMs);
  // Settles an unfinished escape sequence once the escape delay has passed.
  void SettleIfStale();
  // Moves the decoder's events, fitted to the screen, into pending_.
  void Pump();
  int MillisecondsSinceInput() const;

  struct ::screen* screen_ = nullptr;
  std::FILE* output_ = nullptr;
  std::FILE* inputFile_ = nullptr;
  int inputFd_ = -1, outputFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  bool open_ = false;
  bool handleSignals_ = true;
  ColourDepth depth_ = ColourDepth::Monochrome;
  bool unicode_ = false;
  bool mouse_ = false, mouseShown_ = false;
  int escapeDelayMs_ = 25;
  long long lastInputMs_ = 0;

  std::array<wchar_t, 256> glyphs_{};
  std::array<Cell, kScreenRows * kScreenColumns> shadow_{};
  bool shadowValid_ = false;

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

// The ncursesw terminal console: drawing changed cells, the cursor, input
// through the key decoder, resizes, and putting the terminal back on every
// way out. ncurses only draws here; input is read from the descriptor and
// decoded by TerminalKeyDecoder, so ncurses' own key reading (getch, keypad,
// ESCDELAY, mouse) is not used.
#include "platform/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/keymap.h"
#include "platform/terminal_probe.h"

// curses.h last: its macros (move, clear, timeout ...) must not reach the
// headers above.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace shiptab {
namespace {

// Shows the console's cells on a terminal through ncurses and turns the bytes read from it into
// input events. Flush compares the cells with a shadow of what was last drawn and draws only the
// differences. Input goes from Gather into the decoder, from Pump into pending_, and out through
// PollInput. One console may be open at a time, because the signal handlers and the exit hook work
// on state shared by the whole process. The constructor saves the terminal modes before ncurses
// changes them; Close or the fatal-signal handler puts the terminal back.
constexpr const char* kMouseOn = "\033[?1000h\033[?1006h";
constexpr const char* kMouseOff = "\033[?1006l\033[?1000l";
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGFPE, SIGBUS};

// What the signal handlers need, kept where they can reach it without
// allocating: the descriptor, the saved terminal modes and the bytes that
// undo the console's modes.
TerminalConsole* g_console = nullptr;
// -1 while there is nothing for a fatal signal to restore: until the constructor is nearly done,
// and again once Close has begun.
volatile sig_atomic_t g_restoreFd = -1;
struct termios g_savedModes;
bool g_haveSavedModes = false;
char g_restore[256];
size_t g_restoreLength = 0;
// Indexed by signal number; an entry counts only where g_installed is true.
struct sigaction g_previous[NSIG];
bool g_installed[NSIG];
// Set by the handler and cleared by Resize, which asks for the size itself, so several signals may
// end in one redraw.
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_wakeFd = -1;
bool g_atExitRegistered = false;

// Carries on after a short or interrupted write. After another failure the rest is dropped, as a
// signal handler has nobody to report it to.
void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: write() and tcsetattr() only.
void RestoreTerminalFromSignal() {
  int fd = g_restoreFd;
  if (fd < 0) return;
  // Cleared before the writing starts, so a second fatal signal arriving meanwhile does not
  // restore again.
  g_restoreFd = -1;
  WriteAll(fd, g_restore, g_restoreLength);
  if (g_haveSavedModes) tcsetattr(fd, TCSANOW, &g_savedModes);
}

void OnFatalSignal(int sig) {
  int savedErrno = errno;
  RestoreTerminalFromSignal();
  // The signal takes the course it had before the console: re-raised, it is
  // delivered when this handler returns.
  sigaction(sig, &g_previous[sig], nullptr);
  errno = savedErrno;
  raise(sig);
}

void OnResize(int) {
  int savedErrno = errno;
  g_resized = 1;
  // The byte wakes a poll waiting in Gather. If the pipe is full the write fails without blocking,
  // and the bytes already in it wake the poll just as well.
  if (g_wakeFd >= 0) {
    char c = 1;
    ssize_t ignored = write(g_wakeFd, &c, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction previous;
  if (sigaction(sig, nullptr, &previous) != 0) return;
  // A signal the program was started to ignore (nohup) stays ignored.
  if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO)) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets most calls go on after a resize; poll still ends with EINTR, which Gather
  // accepts. SA_ONSTACK runs the handler on an alternate stack where one is set up, which a
  // handler needs after a stack overflow.
  action.sa_flags = sig == SIGWINCH ? SA_RESTART : SA_ONSTACK;
  if (sigaction(sig, &action, nullptr) != 0) return;
  g_previous[sig] = previous;
  g_installed[sig] = true;
}

void Uninstall(int sig) {
  // A signal that Install left ignored has no mark here and stays as it was.
  if (!g_installed[sig]) return;
  sigaction(sig, &g_previous[sig], nullptr);
  g_installed[sig] = false;
}

long long NowMs() {
  // The monotonic clock does not jump when the time of day is set, so the escape delay measured
  // with it holds.
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Only the character type follows the environment: number and date
// formatting elsewhere in the program stay in the "C" locale.
bool SelectUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && LocaleIsUtf8()) return true;
  // Tried when the environment names no UTF-8 locale; if these fail too, the constructor falls
  // back to ASCII glyphs.
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && LocaleIsUtf8()) return true;
  }
  return false;
}

const char* Capability(const char* name) {
  char* s = tigetstr(name);
  // tigetstr answers null for a capability the terminal lacks and -1 for a name that is no string
  // capability; callers get null for both, and for an empty string.
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
  return s;
}

// PC colour number (blue 1, green 2, cyan 3, red 4 ...) to curses colour.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

TerminalLook LookOfAttribute(uint8_t attribute, ColourDepth depth) {
  // Bits 0 to 3 are the foreground, 4 to 6 the background, and bit 7 blinks: 0x9E is 14 on 1,
  // blinking.
  const int fg = attribute & 15, bg = (attribute >> 4) & 7;
  TerminalLook look;
  look.blink = (attribute & 0x80) != 0;
  if (depth != ColourDepth::Monochrome) {
    look.pair = ColourPairOf(fg, bg, depth);
    // With eight colours the bright half has no pairs of its own, so foreground 12 is shown as 4
    // in bold.
    look.bold = depth == ColourDepth::Eight && (fg & 8) != 0;
    return look;
  }
  // Has to come before the general case, where the bright bit of 0x08 would make it bold instead
  // of dim.
  if (fg == 8 && bg == 0) {
    look.dim = true;
    return look;
  }
  // Text in the colour of its ground is hidden, as with 0x00 and 0x77; 0x7F stays visible through
  // its bright bit.
  if ((fg & 7) == bg && !(fg & 8)) {
    look.invisible = true;
    return look;
  }
  // The higher colour number counts as the lighter one: 0x70 is reversed, 0x07 and 0x17 are not.
  look.reverse = bg > (fg & 7);
  look.bold = (fg & 8) != 0;
  look.underline = !look.reverse && bg == 0 && (fg & 7) == 1;
  return look;
}

// Gives each combination its own pair, 0 to 127 with sixteen colours and 0 to 63 with eight.
// Foreground 15 on background 1 is 16 + 8 = 24 with sixteen.
int ColourPairOf(int fg, int bg, ColourDepth depth) {
  // XOR with 7 puts light grey on black (the terminal's default pair) at 0.
  if (depth == ColourDepth::Sixteen) return (bg & 7) * 16 + ((fg & 15) ^ 7);
  if (depth == ColourDepth::Eight) return (bg & 7) * 8 + ((fg & 7) ^ 7);
  return 0;
}

int CursorVisibility(bool visible, int startLine, int endLine) {
  if (!visible || (startLine & 0x20) != 0 || startLine > endLine) return 0;
  return endLine - startLine >= 3 ? 2 : 1;
}

TerminalConsole::TerminalConsole(const TerminalSetup& setup) {
  if (g_console != nullptr) throw ConsoleUnavailable("a terminal console is already open");
  output_ = setup.output;
  outputFd_ = fileno(setup.output);
  inputFd_ = setup.inputFd;
  handleSignals_ = setup.handleSignals;
  std::string type = setup.termType;
  if (type.empty()) {
    const char* env = std::getenv("TERM");
    if (env == nullptr || *env == '\0') throw ConsoleUnavailable("TERM is not set");
    type = env;
  }
  if (!TerminalTypeKnown(type.c_str())) throw ConsoleUnavailable("unknown terminal type \"" + type + "\"");
  // The locale has to be set before newterm, as ncurses takes its character handling from it.
  unicode_ = SelectUtf8Locale();

  // The copy lets Close use fclose without closing the caller's descriptor. No destructor runs
  // after a throw in the constructor, so each failing step below gives back what the earlier ones
  // took.
  int dupFd = dup(inputFd_);
  if (dupFd < 0) throw ConsoleUnavailable(std::string("cannot use the terminal input: ") + std::strerror(errno));
  inputFile_ = fdopen(dupFd, "r");
  if (inputFile_ == nullptr) {
    close(dupFd);
    throw ConsoleUnavailable("cannot use the terminal input");
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    std::fclose(inputFile_);
    throw ConsoleUnavailable("cannot create the resize pipe");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  for (int fd : pipeFds) {
    // Neither end may block: the signal handler writes to one, and Gather reads the other until it
    // is empty.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }

  g_haveSavedModes = tcgetattr(outputFd_, &g_savedModes) == 0;
  g_console = this;
  // The handlers go in before ncurses starts, so that it leaves SIGINT,
  // SIGTERM and SIGWINCH to us.
  if (handleSignals_) {
    g_wakeFd = wakeWrite_;
    Install(SIGWINCH, OnResize);
    for (int sig : kFatalSignals) Install(sig, OnFatalSignal);
  }
  if (isatty(outputFd_)) {
    use_env(TRUE);
    use_tioctl(TRUE);  // the terminal's own size wins over stale LINES / COLUMNS
  }
  screen_ = newterm(type.c_str(), output_, inputFile_);
  if (screen_ == nullptr) {
    // open_ is still false, so Close leaves ncurses alone but removes the handlers and closes the
    // input copy and the pipe.
    Close();
    throw ConsoleUnavailable("unknown terminal type \"" + type + "\"");
  }
  open_ = true;
  set_term(screen_);
  // Ctrl-C and Ctrl-Z now arrive as bytes for the decoder; a SIGINT can still be sent by another
  // process.
  raw();
  noecho();
  nonl();
  typeahead(-1);  // never cut a refresh short to look at input
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // Input is read byte for byte: no CR to LF, no flow control, no stripping.
  struct termios modes;
  if (tcgetattr(outputFd_, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
    tcsetattr(outputFd_, TCSANOW, &modes);
    // Makes the changed modes the ones ncurses returns to as its program modes.
    def_prog_mode();
  }

  SetUpColours();
  for (int code = 0; code < 256; ++code) {
    wchar_t u = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(code)));
    glyphs_[code] = unicode_ && wcwidth(u) == 1 ? u : static_cast<wchar_t>(Cp437ToAscii(static_cast<uint8_t>(code)));
  }
  const char* kmous = Capability("kmous");
  mouse_ = kmous != nullptr || type.find("xterm") != std::string::npos;
  RegisterTerminfoKeys();
  BuildRestoreSequence();
  if (const char* delay = std::getenv("ESCDELAY")) {
    int ms = std::atoi(delay);
    // Takes 1 to 9999; text that atoi reads as 0 leaves the delay unchanged.
    if (ms > 0 && ms < 10000) escapeDelayMs_ = ms;
  }
  if (!g_atExitRegistered) {
    // Registered once for the process; it closes whichever console is open at exit, so later
    // consoles need no hook of their own.
    std::atexit(CloseAtExit);
    g_atExitRegistered = true;
  }
  // Set only after g_restore is complete, because from here on a fatal signal may send it.
  g_restoreFd = outputFd_;

  werase(stdscr);
  // Makes the first refresh repaint the whole terminal, whatever stood on it before.
  clearok(curscr, TRUE);
  Flush();
  if (mouse_) WriteAll(outputFd_, kMouseOn, std::strlen(kMouseOn));
}

TerminalConsole::~TerminalConsole() { Close(); }

void TerminalConsole::CloseAtExit() {
  if (g_console != nullptr) g_console->Close();
}

void TerminalConsole::Close() {
  // The first call clears g_console, so the destructor does nothing after an earlier Close, and
  // nothing for a console that is not the current one.
  if (g_console != this) return;
  // From here on this function restores the terminal, and a fatal signal must not do it a second
  // time.
  g_restoreFd = -1;
  if (open_) {
    if (mouse_) WriteAll(outputFd_, kMouseOff, std::strlen(kMouseOff));
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    open_ = false;
  }
  if (handleSignals_) {
    for (int sig : kFatalSignals) Uninstall(sig);
    // The resize handler goes before the pipe is closed, or it could write to a closed descriptor.
    Uninstall(SIGWINCH);
    g_wakeFd = -1;
  }
  if (inputFile_ != nullptr) std::fclose(inputFile_);
  inputFile_ = nullptr;
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
  wakeRead_ = wakeWrite_ = -1;
  g_console = nullptr;
}

void TerminalConsole::SetUpColours() {
  depth_ = ColourDepth::Monochrome;
  if (!has_colors() || start_color() != OK) return;
  // Eight backgrounds with sixteen foregrounds need 128 pairs, with eight foregrounds 64; a
  // terminal with less is treated as monochrome.
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    depth_ = ColourDepth::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    depth_ = ColourDepth::Eight;
  } else {
    return;
  }
  // Pair 0 is light grey on black, whatever the terminal's own default.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  const int foregrounds = depth_ == ColourDepth::Sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      int pair = ColourPairOf(fg, bg, depth_);
      // Already set by assume_default_colors; init_pair is for pairs from 1 up.
      if (pair == 0) continue;
      // PC and curses order the colours differently: foreground 12 becomes COLOR_RED + 8 = 9.
      short colour = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
      init_pair(static_cast<short>(pair), colour, kCursesColour[bg]);
    }
  }
}

void TerminalConsole::RegisterTerminfoKeys() {
  static constexpr struct {
    const char* name;
    uint8_t scanCode, character;
  } kKeys[] = {
      {"kf1", scan::kF1, 0},   {"kf2", scan::kF2, 0},     {"kf3", scan::kF3, 0},   {"kf4", scan::kF4, 0},
      {"kf5", scan::kF5, 0},   {"kf6", scan::kF6, 0},     {"kf7", scan::kF7, 0},   {"kf8", scan::kF8, 0},
      {"kf9", scan::kF9, 0},   {"kf10", scan::kF10, 0},   {"kf11", 133, 0},        {"kf12", 134, 0},
      {"khome", scan::kHome, 0}, {"kend", scan::kEnd, 0}, {"kpp", scan::kPgUp, 0}, {"knp", scan::kPgDn, 0},
      {"kich1", scan::kIns, 0}, {"kdch1", scan::kDel, 0}, {"kcuu1", scan::kUp, 0}, {"kcud1", scan::kDown, 0},
      {"kcub1", scan::kLeft, 0}, {"kcuf1", scan::kRight, 0}, {"kent", scan::kEnter, 13}, {"kb2", 76, 0},
  };
  for (const auto& k : kKeys) {
    // A key that the terminal type does not describe adds no sequence.
    if (const char* s = Capability(k.name)) decoder_.AddSequence(s, k.scanCode, k.character);
  }
}

// Built ahead because a signal handler may not look up terminfo. It turns the mouse and attributes
// off, shows the cursor, leaves the alternate screen and starts a new line, as far as the terminal
// has the capabilities and g_restore has room.
void TerminalConsole::BuildRestoreSequence() {
  std::string s = mouse_ ? kMouseOff : "";
  for (const char* name : {"sgr0", "cnorm", "rmcup"}) {
    if (const char* cap = Capability(name)) s += cap;
  }
  s += "\r\n";
  g_restoreLength = std::min(s.size(), sizeof g_restore);
  std::memcpy(g_restore, s.data(), g_restoreLength);
}

// LINES belongs to ncurses and is used only while its screen exists; a closed console has 0 rows.
int TerminalConsole::terminalRows() const { return open_ ? LINES : 0; }
int TerminalConsole::terminalColumns() const { return open_ ? COLS : 0; }

void TerminalConsole::DrawCell(int row, int column, const Cell& cell) {
  TerminalLook look = LookOfAttribute(cell.attribute, depth_);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  if (look.underline) attrs |= A_UNDERLINE;
  if (look.dim) attrs |= A_DIM;
  // Hidden text is drawn as a space, so it needs no invisible attribute from the terminal.
  wchar_t text[2] = {look.invisible ? L' ' : glyphs_[cell.character], L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, static_cast<short>(look.pair), nullptr);
  // The bottom-right cell of the terminal reports ERR (no room to advance)
  // but is drawn.
  mvwadd_wch(stdscr, row - 1, column - 1, &cc);
}

void TerminalConsole::Flush() {
  if (!open_) return;
  // Resize clears g_resized before it calls Flush again, which ends the recursion.
  if (g_resized) {
    Resize();
    return;  // Resize flushes
  }
  const int rows = std::min(kScreenRows, LINES), columns = std::min(kScreenColumns, COLS);
  bool changed = !shadowValid_;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = screen().at(r, c);
      // Rows are stored at the full screen width even when the terminal shows fewer columns, so a
      // cell keeps its place across resizes.
      Cell& shown = shadow_[(r - 1) * kScreenColumns + (c - 1)];
      if (shadowValid_ && cell == shown) continue;
      DrawCell(r, c, cell);
      shown = cell;
      changed = true;
    }
  }
  shadowValid_ = true;
  // A cursor off the visible part of the screen is hidden.
  bool onScreen = cursorRow_ >= 1 && cursorRow_ <= rows && cursorColumn_ >= 1 && cursorColumn_ <= columns;
  int mode = onScreen ? CursorVisibility(cursorVisible_, cursorStart_, cursorEnd_) : 0;
  // With the same cells and the same cursor nothing is sent; where a hidden cursor stands does not
  // matter.
  if (!changed && mode == shownCursorMode_ &&
      (mode == 0 || (cursorRow_ == shownCursorRow_ && cursorColumn_ == shownCursorColumn_))) {
    return;
  }
  if (mode != shownCursorMode_) {
    // A terminal without a very visible cursor refuses mode 2 and gets the normal one.
    if (curs_set(mode) == ERR && mode == 2) curs_set(1);
    shownCursorMode_ = mode;
  }
  // Drawing cells moves the curses cursor, so it is placed after them.
  if (mode != 0) wmove(stdscr, cursorRow_ - 1, cursorColumn_ - 1);
  shownCursorRow_ = cursorRow_;
  shownCursorColumn_ = cursorColumn_;
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalConsole::Resize() {
  // Cleared before the size is read: a signal that comes later sets it again, and a later Flush
  // takes the newer size.
  g_resized = 0;
  struct winsize ws;
  if (ioctl(outputFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resize_term(ws.ws_row, ws.ws_col);
  }
  // Redraw everything; a terminal under 80 x 25 shows the part that fits.
  werase(stdscr);
  clearok(curscr, TRUE);
  shadowValid_ = false;
  // Matches no real mode, so Flush sets the cursor anew.
  shownCursorMode_ = -1;
  Flush();
}

void TerminalConsole::SetCursor(int row, int column, bool visible, int startLine, int endLine) {
  // Only noted here; the terminal's cursor changes at the next Flush.
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorVisible_ = visible;
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
}

void TerminalConsole::Beep() {
  if (open_) beep();
}

void TerminalConsole::PlaySound(int) { Beep(); }

void TerminalConsole::Pause(int milliseconds) {
  // Shows what was drawn so far before the sleep.
  Flush();
  if (milliseconds > 0) napms(milliseconds);
}

void TerminalConsole::ConfineMouse(int top, int left, int bottom, int right) {
  confine_ = MouseBox{top, left, bottom, right};
}

int TerminalConsole::MillisecondsSinceInput() const { return static_cast<int>(NowMs() - lastInputMs_); }

// Waits once, without limit for -1 and not at all for 0, and may return with no new input. Whoever
// needs an event has to loop, as WaitInput does.
void TerminalConsole::Gather(int timeoutMs) {
  struct pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  int n = poll(fds, 2, timeoutMs);
  if (n < 0) {
    if (errno == EINTR) return;
    throw ConsoleUnavailable(std::string("cannot wait for the terminal: ") + std::strerror(errno));
  }
  if (fds[1].revents & POLLIN) {
    char drain[64];
    // A byte left in the pipe would end each later poll at once.
    while (read(wakeRead_, drain, sizeof drain) > 0) {
    }
  }
  if (g_resized) Resize();
  if (fds[0].revents & POLLNVAL) throw ConsoleUnavailable("the terminal input is closed");
  // A hang-up is read too: bytes may still be waiting, and otherwise the read tells that the
  // terminal has gone.
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char bytes[512];
    ssize_t got = read(inputFd_, bytes, sizeof bytes);
    if (got > 0) {
      decoder_.Feed(std::string_view(bytes, static_cast<size_t>(got)));
      lastInputMs_ = NowMs();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      throw ConsoleUnavailable("the terminal has closed");
    }
  }
}

void TerminalConsole::SettleIfStale() {
  // The Esc key sends the same byte that begins a key sequence, so only the time since the last
  // byte tells them apart.
  if (decoder_.HasPartial() && MillisecondsSinceInput() >= escapeDelayMs_) decoder_.Timeout();
}

void TerminalConsole::Pump() {
  while (auto e = decoder_.Next()) {
    // An event for which PlaceMouseEvent gives nothing is dropped.
    if (auto placed = PlaceMouseEvent(*e, confine_)) pending_.push_back(*placed);
  }
}

std::optional<InputEvent> TerminalConsole::PollInput() {
  if (!open_) return std::nullopt;
  Flush();
  // One read can yield several events; the terminal is read again only when they have all been
  // handed out.
  if (pending_.empty()) {
    Gather(0);
    SettleIfStale();
    Pump();
  }
  if (pending_.empty()) return std::nullopt;
  InputEvent e = pending_.front();
  pending_.pop_front();
  return e;
}

void TerminalConsole::WaitInput() {
  if (!open_) return;
  Flush();
  for (;;) {
    // Runs before the wait, since the decoder may already hold a whole event and poll would not
    // report it.
    Pump();
    if (!pending_.empty()) return;
    int timeout = -1;
    if (decoder_.HasPartial()) {
      // With a delay of 50 ms and the last byte 30 ms ago, 20 ms remain. At 0 the partial sequence
      // is settled and the loop returns to Pump for the result.
      timeout = std::max(0, escapeDelayMs_ - MillisecondsSinceInput());
      if (timeout == 0) {
        decoder_.Timeout();
        continue;
      }
    }
    Gather(timeout);
  }
}

std::unique_ptr<Console> OpenTerminalConsole() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw ConsoleUnavailable("standard input and output must be a terminal");
  }
  struct winsize ws;
  // Checked before ncurses starts, so a terminal that is too small is left untouched. If the size
  // cannot be read here, the check after opening decides.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row < kScreenRows || ws.ws_col < kScreenColumns)) {
    throw ConsoleUnavailable("the terminal is " + std::to_string(ws.ws_col) + " x " +
                             std::to_string(ws.ws_row) + "; at least 80 x 25 is needed");
  }
  TerminalSetup setup;
  setup.inputFd = STDIN_FILENO;
  setup.output = stdout;
  auto console = std::make_unique<TerminalConsole>(setup);
  if (console->terminalRows() < kScreenRows || console->terminalColumns() < kScreenColumns) {
    std::string size = std::to_string(console->terminalColumns()) + " x " + std::to_string(console->terminalRows());
    // Puts the terminal back before the throw, so that the message appears on a normal screen; the
    // size is taken earlier, while the console still exists.
    console.reset();
    throw ConsoleUnavailable("the terminal is " + size + "; at least 80 x 25 is needed");
  }
  return console;
}

}  // namespace shiptab

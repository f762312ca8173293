// The terminal console: the escape sequences of the terminal worked out once
// from terminfo, each flush's changed cells and cursor composed into one
// buffer and written at once, input through the key decoder, resizes, and
// putting the terminal back on every way out. The terminal modes (raw
// input) are set and restored here with termios; ncurses is used only to
// read the terminfo entry (terminal/terminal_probe.h), never to draw.
#include "terminal/terminal_console.h"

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
#include <unordered_map>

#include "platform/cp437.h"
#include "terminal/keymap.h"
#include "terminal/terminal_probe.h"

namespace shiptab {
namespace {

constexpr const char* kMouseOn = "\033[?1000h\033[?1006h";
constexpr const char* kMouseOff = "\033[?1006l\033[?1000l";
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGFPE, SIGBUS};

// What the signal handlers need, kept where they can reach it without
// allocating: the descriptor, the saved and the console's terminal modes,
// the bytes that undo the console's modes and those that set them again.
TerminalConsole* g_console = nullptr;
volatile sig_atomic_t g_restoreFd = -1;
struct termios g_savedModes, g_rawModes;
bool g_haveSavedModes = false;
char g_restore[256];
size_t g_restoreLength = 0;
char g_resume[256];
size_t g_resumeLength = 0;
struct sigaction g_previous[NSIG];
bool g_installed[NSIG];
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_wakeFd = -1;
bool g_atExitRegistered = false;

// Async-signal-safe. A descriptor that would block is waited for; other
// failures end the write (a terminal that has gone).
void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
      return;
    }
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void WriteAll(int fd, const std::string& bytes) { WriteAll(fd, bytes.data(), bytes.size()); }

void Keep(const std::string& s, char* buffer, size_t capacity, size_t& length) {
  length = std::min(s.size(), capacity);
  std::memcpy(buffer, s.data(), length);
}

// Async-signal-safe: write() and tcsetattr() only.
void RestoreTerminalFromSignal() {
  int fd = g_restoreFd;
  if (fd < 0) return;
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

void Wake() {
  g_resized = 1;
  if (g_wakeFd >= 0) {
    char c = 1;
    ssize_t ignored = write(g_wakeFd, &c, 1);
    (void)ignored;
  }
}

void OnResize(int) {
  int savedErrno = errno;
  Wake();
  errno = savedErrno;
}

// SIGTSTP: the terminal is given back, the program stops; when it goes on,
// the console's modes are set again and the screen is drawn anew (as after
// a resize).
void OnStop(int) {
  int savedErrno = errno;
  int fd = g_restoreFd;
  if (fd >= 0) {
    WriteAll(fd, g_restore, g_restoreLength);
    if (g_haveSavedModes) tcsetattr(fd, TCSANOW, &g_savedModes);
  }
  struct sigaction stop, mine;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigaction(SIGTSTP, &mine, nullptr);
  if (fd >= 0 && g_restoreFd == fd) {
    if (g_haveSavedModes) tcsetattr(fd, TCSANOW, &g_rawModes);
    WriteAll(fd, g_resume, g_resumeLength);
    Wake();
  }
  errno = savedErrno;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction previous;
  if (sigaction(sig, nullptr, &previous) != 0) return;
  // A signal the program was started to ignore (nohup) stays ignored.
  if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO)) return;
  // Stopping is only taken over from the default: a program that handles
  // SIGTSTP itself keeps its own way.
  if (sig == SIGTSTP && (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO))) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = sig == SIGWINCH || sig == SIGTSTP ? SA_RESTART : SA_ONSTACK;
  if (sigaction(sig, &action, nullptr) != 0) return;
  g_previous[sig] = previous;
  g_installed[sig] = true;
}

void Uninstall(int sig) {
  if (!g_installed[sig]) return;
  sigaction(sig, &g_previous[sig], nullptr);
  g_installed[sig] = false;
}

long long NowMs() {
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
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && LocaleIsUtf8()) return true;
  }
  return false;
}

// Input is read byte for byte: no line editing, echo or signal keys, no CR
// to LF, no flow control, no stripping. Output is left as it was (the
// console never sends a newline while it draws).
struct termios RawModes(struct termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP | BRKINT | PARMRK | INPCK);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// A size from the environment variable `name`, or 0.
int SizeFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  int n = std::atoi(value);
  return n > 0 && n < 10000 ? n : 0;
}

// Mode bits of a look, as far as the terminal can show them.
constexpr int kBold = 1, kBlink = 2, kReverse = 4, kUnderline = 8, kDim = 16;

// The colours the entry can show: setaf / setab number them as the terminal
// does, setf / setb in the PC's order; 16 colours need 128 pairs, 8 need 64.
ColourDepth ColourDepthOf(const TerminfoEntry& e) {
  const bool ansi = !e.String("setaf").empty() && !e.String("setab").empty();
  const bool pcOrder = !ansi && !e.String("setf").empty() && !e.String("setb").empty();
  const int colours = e.Number("colors"), pairs = e.Number("pairs");
  if (ansi || pcOrder) {
    if (colours >= 16 && pairs >= 128) return ColourDepth::Sixteen;
    if (colours >= 8 && pairs >= 64) return ColourDepth::Eight;
  }
  return ColourDepth::Monochrome;
}

// The sequences that set each colour, by the terminal's colour number; all
// empty at the monochrome depth.
struct ColourSequences {
  std::array<std::string, 16> foregrounds;
  std::array<std::string, 8> backgrounds;
};
ColourSequences ColourSequencesOf(const TerminfoEntry& e, ColourDepth depth) {
  ColourSequences sequences;
  if (depth == ColourDepth::Monochrome) return sequences;
  const bool ansi = !e.String("setaf").empty() && !e.String("setab").empty();
  for (int t = 0; t < 16; ++t) {
    int n = ansi ? t : TerminalColourOf(t);
    sequences.foregrounds[t] = e.Format(ansi ? "setaf" : "setf", n);
    if (t < 8) sequences.backgrounds[t] = e.Format(ansi ? "setab" : "setb", n);
  }
  return sequences;
}

// The modes the terminal has; the others are left out, as curses does.
int AvailableModes(const TerminfoEntry& e) {
  int available = 0;
  if (!e.String("bold").empty()) available |= kBold;
  if (!e.String("blink").empty()) available |= kBlink;
  if (!e.String("rev").empty()) available |= kReverse;
  if (!e.String("smul").empty()) available |= kUnderline;
  if (!e.String("dim").empty()) available |= kDim;
  return available;
}

// The sequence of each combination of the available modes (the others
// empty): sgr when the entry has it, else sgr0 and the single modes.
std::array<std::string, 32> ModeSequences(const TerminfoEntry& e, int available, const std::string& attributesOff) {
  const bool combined = !e.String("sgr").empty();
  std::array<std::string, 32> modeSequences;
  for (int m = 0; m < 32; ++m) {
    if ((m & ~available) != 0) continue;
    if (combined) {
      // sgr: standout, underline, reverse, blink, dim, bold, invisible, protect, alternate set.
      modeSequences[m] = e.Format("sgr", 0, (m & kUnderline) != 0, (m & kReverse) != 0, (m & kBlink) != 0,
                                  (m & kDim) != 0, (m & kBold) != 0, 0, 0, 0);
    } else {
      std::string& s = modeSequences[m];
      s = attributesOff;
      if (m & kBold) s += e.String("bold");
      if (m & kBlink) s += e.String("blink");
      if (m & kReverse) s += e.String("rev");
      if (m & kUnderline) s += e.String("smul");
      if (m & kDim) s += e.String("dim");
    }
  }
  return modeSequences;
}

}  // namespace

int TerminalColourOf(int colour) {
  // PC order (blue 1, red 4, cyan 3, brown 6) to the terminal's (red 1, blue
  // 4, yellow 3, cyan 6); the mapping is its own inverse.
  static constexpr int kTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kTerminal[colour & 7] + (colour & 8);
}

TerminalLook LookOfAttribute(uint8_t attribute, ColourDepth depth) {
  const int fg = attribute & 15, bg = (attribute >> 4) & 7;
  TerminalLook look;
  look.blink = (attribute & 0x80) != 0;
  if (depth != ColourDepth::Monochrome) {
    look.foreground = TerminalColourOf(depth == ColourDepth::Sixteen ? fg : fg & 7);
    look.background = TerminalColourOf(bg);
    look.bold = depth == ColourDepth::Eight && (fg & 8) != 0;
    return look;
  }
  look.foreground = look.background = -1;
  if (fg == 8 && bg == 0) {
    look.dim = true;
    return look;
  }
  if ((fg & 7) == bg && !(fg & 8)) {
    look.invisible = true;
    return look;
  }
  look.reverse = bg > (fg & 7);
  look.bold = (fg & 8) != 0;
  look.underline = !look.reverse && bg == 0 && (fg & 7) == 1;
  return look;
}

int CursorVisibility(bool visible, int startLine, int endLine) {
  if (!visible || (startLine & 0x20) != 0 || startLine > endLine) return 0;
  return endLine - startLine >= 3 ? 2 : 1;
}

TerminalSequences::TerminalSequences(const std::string& type, int fd) {
  entry_ = TerminfoEntry::Load(type, fd);
  if (entry_ == nullptr) throw ConsoleUnavailable("unknown terminal type \"" + type + "\"");
  if (entry_->String("cup").empty()) {
    throw ConsoleUnavailable("the terminal type \"" + type + "\" cannot place the cursor");
  }
  const TerminfoEntry& e = *entry_;
  ReadEntry(e);
  cursorAddresses_.resize(kScreenRows * kScreenColumns);
  depth_ = ColourDepthOf(e);
  const ColourSequences colours = ColourSequencesOf(e, depth_);
  const int available = AvailableModes(e);
  const std::array<std::string, 32> modeSequences = ModeSequences(e, available, attributesOff);

  std::unordered_map<std::string, uint8_t> firstWithLook;
  for (int a = 0; a < 256; ++a) {
    const TerminalLook look = LookOfAttribute(static_cast<uint8_t>(a), depth_);
    looks_[a] = look;
    Shown& shown = shown_[a];
    int modes = (look.bold ? kBold : 0) | (look.blink ? kBlink : 0) | (look.reverse ? kReverse : 0) |
                (look.underline ? kUnderline : 0) | (look.dim ? kDim : 0);
    shown.modes = modes & available;
    shown.whole = modeSequences[shown.modes];
    if (depth_ != ColourDepth::Monochrome) {
      shown.foreground = look.foreground;
      shown.background = look.background;
      shown.setForeground = colours.foregrounds[look.foreground];
      shown.setBackground = colours.backgrounds[look.background];
      shown.whole += shown.setForeground + shown.setBackground;
    }
    lookId_[a] = firstWithLook.try_emplace(shown.whole, static_cast<uint8_t>(a)).first->second;
  }
}

void TerminalSequences::ReadEntry(const TerminfoEntry& e) {
  entryRows_ = e.Number("lines");
  entryColumns_ = e.Number("cols");
  autoMargins_ = e.Flag("am");
  newlineGlitch_ = e.Flag("xenl");
  backColourErase_ = e.Flag("bce");
  enterScreen = e.String("smcup");
  leaveScreen = e.String("rmcup");
  clearScreen = e.String("clear");
  clearToEnd = e.String("el");
  attributesOff = e.String("sgr0");
  defaultColours = e.String("op");
  marginsOff = e.String("rmam");
  marginsOn = e.String("smam");
  resetModes = e.String("rmir") + (autoMargins_ ? marginsOn : marginsOff);
  cursorHidden = e.String("civis");
  cursorNormal = e.String("cnorm");
  cursorVeryVisible = e.String("cvvis");
  bell = e.String("bel");
  if (bell.empty()) bell = e.String("flash");
  keypadLocal = e.String("rmkx");
  keyMouse = e.String("kmous");
}

TerminalSequences::~TerminalSequences() = default;

const std::string& TerminalSequences::CursorAddress(int row, int column) const {
  if (row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns) {
    std::string& s = cursorAddresses_[(row - 1) * kScreenColumns + (column - 1)];
    if (s.empty()) s = entry_->Format("cup", row - 1, column - 1);
    return s;
  }
  farAddress_ = entry_->Format("cup", row - 1, column - 1);
  return farAddress_;
}

std::string TerminalSequences::ScrollRegion(int rows) const { return entry_->Format("csr", 0, rows - 1); }

std::string TerminalSequences::Capability(const char* name) const { return entry_->String(name); }

TerminalConsole::TerminalConsole(const TerminalSetup& setup) {
  if (g_console != nullptr) throw ConsoleUnavailable("a terminal console is already open");
  outputFd_ = fileno(setup.output);
  inputFd_ = setup.inputFd;
  handleSignals_ = setup.handleSignals;
  std::string type = setup.termType;
  if (type.empty()) {
    const char* env = std::getenv("TERM");
    if (env == nullptr || *env == '\0') throw ConsoleUnavailable("TERM is not set");
    type = env;
  }
  terminal_ = std::make_unique<TerminalSequences>(type, outputFd_);
  depth_ = terminal_->depth();
  unicode_ = SelectUtf8Locale();

  OpenWakePipe();

  // What the program wrote through the stream goes out before the console's
  // own bytes.
  std::fflush(setup.output);
  g_haveSavedModes = tcgetattr(outputFd_, &g_savedModes) == 0;
  g_console = this;
  if (handleSignals_) {
    g_wakeFd = wakeWrite_;
    Install(SIGWINCH, OnResize);
    Install(SIGTSTP, OnStop);
    for (int sig : kFatalSignals) Install(sig, OnFatalSignal);
  }
  ReadSize();
  if (g_haveSavedModes) {
    g_rawModes = RawModes(g_savedModes);
    tcsetattr(outputFd_, TCSADRAIN, &g_rawModes);
  }

  BuildGlyphs();
  mouse_ = !terminal_->keyMouse.empty() || type.find("xterm") != std::string::npos;
  RegisterTerminfoKeys();
  BuildRestoreSequences();
  if (const char* delay = std::getenv("ESCDELAY")) {
    int ms = std::atoi(delay);
    if (ms > 0 && ms < 10000) escapeDelayMs_ = ms;
  }
  if (!g_atExitRegistered) {
    std::atexit(CloseAtExit);
    g_atExitRegistered = true;
  }
  g_restoreFd = outputFd_;
  open_ = true;

  out_.reserve(32768);
  const TerminalSequences& t = *terminal_;
  WriteAll(outputFd_, t.enterScreen + t.ScrollRegion(rows_) + t.attributesOff + t.resetModes + t.defaultColours);
  Flush();
  if (mouse_) WriteAll(outputFd_, kMouseOn, std::strlen(kMouseOn));
}

TerminalConsole::~TerminalConsole() { Close(); }

void TerminalConsole::OpenWakePipe() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw ConsoleUnavailable("cannot create the resize pipe");
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  for (int fd : pipeFds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void TerminalConsole::ReadSize() {
  // The terminal's own size wins over LINES and COLUMNS, which win over the
  // terminal type's.
  struct winsize ws;
  if (ioctl(outputFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    columns_ = ws.ws_col;
    return;
  }
  rows_ = SizeFromEnvironment("LINES");
  columns_ = SizeFromEnvironment("COLUMNS");
  if (rows_ == 0) rows_ = terminal_->entryRows() > 0 ? terminal_->entryRows() : 24;
  if (columns_ == 0) columns_ = terminal_->entryColumns() > 0 ? terminal_->entryColumns() : 80;
}

void TerminalConsole::BuildGlyphs() {
  for (int code = 0; code < 256; ++code) {
    Glyph& g = glyphs_[code];
    const uint8_t c = static_cast<uint8_t>(code);
    std::string bytes = unicode_ && wcwidth(static_cast<wchar_t>(Cp437ToUnicode(c))) == 1 ? Cp437ToUtf8(c)
                                                                                          : std::string(1, Cp437ToAscii(c));
    g.length = static_cast<uint8_t>(std::min(bytes.size(), sizeof g.bytes));
    std::memcpy(g.bytes, bytes.data(), g.length);
  }
}

void TerminalConsole::CloseAtExit() {
  if (g_console != nullptr) g_console->Close();
}

void TerminalConsole::Close() {
  if (g_console != this) return;
  g_restoreFd = -1;
  if (open_) {
    // Plain attributes, the normal cursor on the last line, the screen the
    // terminal had before.
    const TerminalSequences& t = *terminal_;
    std::string s = mouse_ ? kMouseOff : "";
    s += t.attributesOff + t.defaultColours;
    if (shownCursorMode_ != 1) s += t.cursorNormal;
    s += t.CursorAddress(rows_, 1) + t.clearToEnd + t.leaveScreen + t.keypadLocal;
    WriteAll(outputFd_, s);
    if (g_haveSavedModes) tcsetattr(outputFd_, TCSADRAIN, &g_savedModes);
    open_ = false;
  }
  if (handleSignals_) {
    for (int sig : kFatalSignals) Uninstall(sig);
    Uninstall(SIGTSTP);
    Uninstall(SIGWINCH);
    g_wakeFd = -1;
  }
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
  wakeRead_ = wakeWrite_ = -1;
  g_console = nullptr;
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
    std::string s = terminal_->Capability(k.name);
    if (!s.empty()) decoder_.AddSequence(s, k.scanCode, k.character);
  }
}

void TerminalConsole::BuildRestoreSequences() {
  const TerminalSequences& t = *terminal_;
  std::string s = mouse_ ? kMouseOff : "";
  s += t.attributesOff + t.cursorNormal + t.leaveScreen + "\r\n";
  Keep(s, g_restore, sizeof g_restore, g_restoreLength);
  s = t.enterScreen + (mouse_ ? kMouseOn : "");
  Keep(s, g_resume, sizeof g_resume, g_resumeLength);
}

int TerminalConsole::terminalRows() const { return open_ ? rows_ : 0; }
int TerminalConsole::terminalColumns() const { return open_ ? columns_ : 0; }

void TerminalConsole::AppendCell(int row, int column, const Cell* cells) {
  const TerminalSequences& t = *terminal_;
  const Cell& cell = cells[column - 1];
  // The terminal's bottom-right cell: with auto-margins, writing it would
  // scroll the screen unless the margins are switched off around it or the
  // terminal holds the wrap back (xenl); without either it stays blank.
  const bool corner = row == rows_ && column == columns_ && t.autoMargins();
  const bool marginsAround = corner && !t.marginsOff.empty() && !t.marginsOn.empty();
  if (corner && !marginsAround && !t.newlineGlitch()) return;
  if (row != atRow_ || column != atColumn_) {
    const std::string& address = t.CursorAddress(row, column);
    // A short gap of unchanged cells in the look now set is written again
    // when that is shorter than moving over it.
    size_t gapBytes = 0;
    bool overwrite = row == atRow_ && column > atColumn_;
    for (int c = atColumn_; overwrite && c < column; ++c) {
      const Cell& same = cells[c - 1];
      overwrite = t.SameLook(shownLook_, same.attribute);
      gapBytes += glyphs_[t.look(same.attribute).invisible ? ' ' : same.character].length;
      overwrite = overwrite && gapBytes < address.size();
    }
    if (overwrite) {
      for (int c = atColumn_; c < column; ++c) {
        const Glyph& g = glyphs_[t.look(cells[c - 1].attribute).invisible ? ' ' : cells[c - 1].character];
        out_.append(g.bytes, g.length);
      }
    } else {
      out_ += address;
    }
  }
  if (marginsAround) out_ += t.marginsOff;
  t.AppendLookChange(out_, shownLook_, cell.attribute);
  shownLook_ = cell.attribute;
  const Glyph& g = glyphs_[t.look(cell.attribute).invisible ? ' ' : cell.character];
  out_.append(g.bytes, g.length);
  if (marginsAround) out_ += t.marginsOn;
  // Past the last column the terminal's cursor is not known (wrapped, or
  // waiting to).
  if (column < columns_ && !corner) {
    atRow_ = row;
    atColumn_ = column + 1;
  } else {
    atRow_ = atColumn_ = -1;
  }
}

bool TerminalConsole::AppendChangedCells(int rows, int columns) {
  bool drawn = false;
  for (int r = 1; r <= rows; ++r) {
    const Cell* cells = &screen().at(r, 1);
    Cell* shown = &shadow_[(r - 1) * kScreenColumns];
    for (int c = 0; c < columns; ++c) {
      if (shadowValid_ && cells[c] == shown[c]) continue;
      AppendCell(r, c + 1, cells);
      shown[c] = cells[c];
      drawn = true;
    }
  }
  return drawn;
}

void TerminalConsole::Flush() {
  if (!open_) return;
  if (g_resized) {
    Resize();
    return;  // Resize flushes
  }
  const TerminalSequences& t = *terminal_;
  const int rows = std::min(kScreenRows, rows_), columns = std::min(kScreenColumns, columns_);
  out_.clear();
  bool changed = !shadowValid_;
  if (!shadowValid_) {
    // Everything again, on a screen cleared in light grey on black. Where
    // clearing paints with that colour (or there are no colours) the
    // cleared screen already shows the blanks; elsewhere every cell is sent.
    out_ += t.WholeLook(7);
    out_ += t.clearScreen;
    shownLook_ = 7;
    atRow_ = atColumn_ = 1;
    if (t.backColourErase() || depth_ == ColourDepth::Monochrome) {
      shadow_.fill(Cell{' ', 7});
      shadowValid_ = true;
    }
  }
  changed = AppendChangedCells(rows, columns) || changed;
  shadowValid_ = true;
  // A cursor off the visible part of the screen is hidden.
  bool onScreen = cursorRow_ >= 1 && cursorRow_ <= rows && cursorColumn_ >= 1 && cursorColumn_ <= columns;
  int mode = onScreen ? CursorVisibility(cursorVisible_, cursorStart_, cursorEnd_) : 0;
  if (!changed && mode == shownCursorMode_ &&
      (mode == 0 || (cursorRow_ == shownCursorRow_ && cursorColumn_ == shownCursorColumn_))) {
    return;
  }
  // Between flushes the terminal is left in light grey on black, so that
  // anything else that reaches it looks plain.
  t.AppendLookChange(out_, shownLook_, 7);
  shownLook_ = 7;
  if (mode != shownCursorMode_) {
    if (mode == 0) {
      out_ += t.cursorHidden;
    } else {
      // cnorm first: on some terminals cvvis only changes the shape of a
      // cursor that is shown.
      out_ += t.cursorNormal;
      if (mode == 2) out_ += t.cursorVeryVisible;
    }
    shownCursorMode_ = mode;
  }
  if (mode != 0 && (cursorRow_ != atRow_ || cursorColumn_ != atColumn_)) {
    out_ += t.CursorAddress(cursorRow_, cursorColumn_);
    atRow_ = cursorRow_;
    atColumn_ = cursorColumn_;
  }
  shownCursorRow_ = cursorRow_;
  shownCursorColumn_ = cursorColumn_;
  WriteAll(outputFd_, out_);
}

void TerminalConsole::Resize() {
  g_resized = 0;
  struct winsize ws;
  if (ioctl(outputFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    columns_ = ws.ws_col;
  }
  // Redraw everything; a terminal under 80 x 25 shows the part that fits.
  WriteAll(outputFd_, terminal_->ScrollRegion(rows_));
  shadowValid_ = false;
  shownCursorMode_ = -1;
  shownLook_ = -1;
  atRow_ = atColumn_ = -1;
  Flush();
}

void TerminalConsole::SetCursor(int row, int column, bool visible, int startLine, int endLine) {
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorVisible_ = visible;
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
}

void TerminalConsole::Beep() {
  if (open_) WriteAll(outputFd_, terminal_->bell);
}

void TerminalConsole::PlaySound(int) { Beep(); }

void TerminalConsole::Pause(int milliseconds) {
  Flush();
  if (milliseconds <= 0) return;
  struct timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void TerminalConsole::ConfineMouse(int top, int left, int bottom, int right) {
  confine_ = MouseBox{top, left, bottom, right};
}

int TerminalConsole::MillisecondsSinceInput() const { return static_cast<int>(NowMs() - lastInputMs_); }

void TerminalConsole::Gather(int timeoutMs) {
  struct pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  int n = poll(fds, 2, timeoutMs);
  if (n < 0) {
    if (errno == EINTR) return;
    throw ConsoleUnavailable(std::string("cannot wait for the terminal: ") + std::strerror(errno));
  }
  if (fds[1].revents & POLLIN) {
    char drain[64];
    while (read(wakeRead_, drain, sizeof drain) > 0) {
    }
  }
  if (g_resized) Resize();
  if (fds[0].revents & POLLNVAL) throw ConsoleUnavailable("the terminal input is closed");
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
  if (decoder_.HasPartial() && MillisecondsSinceInput() >= escapeDelayMs_) decoder_.Timeout();
}

void TerminalConsole::Pump() {
  while (auto e = decoder_.Next()) {
    if (auto placed = PlaceMouseEvent(*e, confine_)) pending_.push_back(*placed);
  }
}

std::optional<InputEvent> TerminalConsole::PollInput() {
  if (!open_) return std::nullopt;
  Flush();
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
    Pump();
    if (!pending_.empty()) return;
    int timeout = -1;
    if (decoder_.HasPartial()) {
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
    console.reset();
    throw ConsoleUnavailable("the terminal is " + size + "; at least 80 x 25 is needed");
  }
  return console;
}

}  // namespace shiptab

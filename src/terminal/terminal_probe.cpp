// The terminfo access of the terminal console. Every call makes the entry
// ncurses' current terminal for its length only, so that the entry does not
// depend on, nor disturb, whatever else uses ncurses.
#include "terminal/terminal_probe.h"

#include <curses.h>
#include <term.h>

#include <cctype>

namespace shiptab {
namespace {

// Makes `terminal` current for the life of the object.
class CurrentTerminal {
 public:
  explicit CurrentTerminal(void* terminal) : previous_(set_curterm(static_cast<TERMINAL*>(terminal))) {}
  ~CurrentTerminal() { set_curterm(previous_); }
  CurrentTerminal(const CurrentTerminal&) = delete;
  CurrentTerminal& operator=(const CurrentTerminal&) = delete;

 private:
  TERMINAL* previous_;
};

bool Present(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0'; }

// A fresh TERMINAL for `type`, or null. ncurses reuses the current terminal
// when it has the same name and descriptor; clearing it first keeps the new
// entry our own, so that deleting it never deletes someone else's.
TERMINAL* NewTerminal(const char* type, int fd) {
  TERMINAL* previous = set_curterm(nullptr);
  int error = 0;
  TERMINAL* loaded = setupterm(type, fd, &error) == OK ? cur_term : nullptr;
  set_curterm(previous);
  return loaded;
}

}  // namespace

std::unique_ptr<TerminfoEntry> TerminfoEntry::Load(const std::string& type, int fd) {
  TERMINAL* loaded = NewTerminal(type.c_str(), fd);
  if (loaded == nullptr) return nullptr;
  return std::unique_ptr<TerminfoEntry>(new TerminfoEntry(loaded));
}

TerminfoEntry::~TerminfoEntry() {
  TERMINAL* current = cur_term;
  TERMINAL* mine = static_cast<TERMINAL*>(terminal_);
  del_curterm(mine);
  if (current != mine) set_curterm(current);
}

std::string TerminfoEntry::String(const char* name) const {
  CurrentTerminal use(terminal_);
  const char* s = tigetstr(name);
  return Present(s) ? WithoutPadding(s) : std::string();
}

std::string TerminfoEntry::Format(const char* name, int p1, int p2, int p3, int p4, int p5, int p6, int p7,
                                  int p8, int p9) const {
  CurrentTerminal use(terminal_);
  const char* s = tigetstr(name);
  if (!Present(s)) return std::string();
  const char* formatted = tiparm(s, p1, p2, p3, p4, p5, p6, p7, p8, p9);
  return formatted != nullptr ? WithoutPadding(formatted) : std::string();
}

int TerminfoEntry::Number(const char* name) const {
  CurrentTerminal use(terminal_);
  int n = tigetnum(name);
  return n >= 0 ? n : -1;
}

bool TerminfoEntry::Flag(const char* name) const {
  CurrentTerminal use(terminal_);
  return tigetflag(name) > 0;
}

std::string WithoutPadding(const std::string& capability) {
  std::string out;
  out.reserve(capability.size());
  for (size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
      size_t end = i + 2;
      while (end < capability.size() &&
             (std::isdigit(static_cast<unsigned char>(capability[end])) || capability[end] == '.' ||
              capability[end] == '*' || capability[end] == '/')) {
        ++end;
      }
      if (end < capability.size() && capability[end] == '>' && end > i + 2) {
        i = end;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

}  // namespace shiptab

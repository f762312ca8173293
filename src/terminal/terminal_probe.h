// The terminal database (terminfo) as the terminal console reads it: one
// terminal type's entry, whose capabilities can be asked for by name. The
// one user of ncursesw in the system. Kept apart from the console because
// <term.h> defines macros such as `lines`, `columns` and `bell` that must not reach
// other code. Touches ncurses' current terminal only for the length of each
// call, and puts back whatever was current before.
#pragma once

#include <memory>
#include <string>

namespace shiptab {

// One terminal type's terminfo entry, loaded while the object lives.
class TerminfoEntry {
 public:
  // Loads the entry of `type`; `fd` is the terminal it is for (used by
  // ncurses for the size only; any descriptor will do). Returns null when
  // terminfo does not know the type.
  static std::unique_ptr<TerminfoEntry> Load(const std::string& type, int fd);
  ~TerminfoEntry();
  TerminfoEntry(const TerminfoEntry&) = delete;
  TerminfoEntry& operator=(const TerminfoEntry&) = delete;

  // The string capability `name` (a terminfo short name: "cup", "sgr0" ...)
  // with the padding delays ($<5>) taken out; empty when the terminal has
  // none.
  std::string String(const char* name) const;
  // The string capability `name` with up to nine numeric parameters applied,
  // padding taken out; empty when the terminal has none.
  std::string Format(const char* name, int p1, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0, int p6 = 0,
                     int p7 = 0, int p8 = 0, int p9 = 0) const;
  // The numeric capability `name`, or -1 when the terminal has none.
  int Number(const char* name) const;
  // The boolean capability `name`.
  bool Flag(const char* name) const;

 private:
  explicit TerminfoEntry(void* terminal) : terminal_(terminal) {}
  void* terminal_;  // ncurses' TERMINAL
};

// `capability` without its padding delays ("$<2>", "$<100/>", "$<5*>").
std::string WithoutPadding(const std::string& capability);

}  // namespace shiptab

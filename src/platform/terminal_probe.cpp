// The terminfo probe of the terminal console.
#include "platform/terminal_probe.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace shiptab {

bool TerminalTypeKnown(const char* type) {
  TERMINAL* previous = cur_term;
  int error = 0;
  // The descriptor is only used for the size; standard error will do.
  bool known = setupterm(type, STDERR_FILENO, &error) == OK;
  if (known) del_curterm(cur_term);
  set_curterm(previous);
  return known;
}

}  // namespace shiptab

// Whether the terminal database knows a terminal type, asked without
// starting ncurses (a failed start leaks memory inside ncurses). Kept apart
// from the console because <term.h> defines macros such as `lines` and
// `columns` that must not reach other code.
#pragma once

namespace shiptab {

// True when terminfo has an entry for `type`. Leaves ncurses' current
// terminal as it was.
bool TerminalTypeKnown(const char* type);

}  // namespace shiptab

// The process-wide active console.
#include "terminal/console.h"

namespace shiptab {
namespace {
// Holds the one active console, owned here until it is replaced, and a count of the replacements.
std::unique_ptr<Console>& Slot() {
  static std::unique_ptr<Console> console;
  return console;
}

uint64_t& Generation() {
  static uint64_t generation = 0;
  return generation;
}
}  // namespace

Console& ActiveConsole() {
  if (!Slot()) throw ConsoleUnavailable("no console is active");
  return *Slot();
}

uint64_t ActiveConsoleGeneration() { return Generation(); }

std::unique_ptr<Console> SetActiveConsole(std::unique_ptr<Console> console) {
  ++Generation();
  // Moved out first, so that the assignment below destroys nothing: the caller decides when the
  // old console goes.
  std::unique_ptr<Console> old = std::move(Slot());
  Slot() = std::move(console);
  return old;
}

}  // namespace shiptab

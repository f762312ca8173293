// State the toolkit keeps for the console it draws on (the saved screen
// areas, the remembered mouse buttons): one value per type, made afresh in
// its start state whenever another console becomes active, so a new console
// (a new run, a test) never sees what the last one left.
#pragma once

#include <cstdint>

#include "terminal/console.h"

namespace shiptab {

// The value of type T for the active console; T{} after every console change.
template <typename T>
T& PerConsole() {
  static T value{};
  static uint64_t generation = 0;
  if (generation != ActiveConsoleGeneration()) {
    value = T{};
    generation = ActiveConsoleGeneration();
  }
  return value;
}

}  // namespace shiptab

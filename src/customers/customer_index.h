// The choice of the order in which the customer database screen shows the
// customers: the "SELECT CURRENT INDEX" selection box over the five indexes
// of the customer file. Reads the customer index table and the current
// index of the program state; changes nothing itself; draws through the
// toolkit's selection box, which restores the screen.
#pragma once

#include <cstdint>

#include "desk_services/program_state.h"

namespace shiptab {

// Shows the selection box titled "SELECT CURRENT INDEX" with the lines
// "Select the INDEX that you would", "like to use while looking through",
// "the customer database." and the five names of the customer index table
// (title and frame 4 on 7, choices 0 on 7). Returns the index chosen with
// Enter (1 to 5), or state.currentIndex when the operator leaves with
// Escape or the right button. The caller makes the result current.
int16_t SelectCustomerIndex(const ProgramState& state);

}  // namespace shiptab

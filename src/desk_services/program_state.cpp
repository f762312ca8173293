// The program state's index tables and its reset.
#include "desk_services/program_state.h"

namespace shiptab {

// The 11 of the first index matches the blank key ReadFirstEntry searches with.
IndexTable MakeLogIndexTable() {
  return {{{"Reference No    ", 11},
           {"Receiver Name   ", 30},
           {"Receiver Company", 30},
           {"Pickup Record   ", 8},
           {"Pickup Date     ", 10}}};
}

IndexTable MakeCustomerIndexTable() {
  return {{{"Account No      ", 15},
           {"Receiver Name   ", 30},
           {"Receiver Company", 30},
           {"Zip Code        ", 8},
           {"Phone Number    ", 10}}};
}

void ResetProgramState(ProgramState& state) {
  // Closed first, because the assignment below replaces chartFiles along with everything else,
  // deskLock and logIdentity included.
  CloseChartFiles(state.chartFiles);
  state = ProgramState();
}

}  // namespace shiptab

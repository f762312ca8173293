// The program information box.
#include "app/program_information.h"

#include <string>
#include <vector>

#include "desk_services/data_files.h"
#include "ui/dialogs.h"
#include "ui/screen_primitives.h"

namespace shiptab {

// Shows fixed text and needs nothing from the program state; the unnamed parameter only makes the
// function fit the dispatch table.
void ShowProgramInformation(ProgramState& /*state*/) {
  ClearScreen();
  std::vector<std::string> lines = {"", "         SHIPTAB", "             Version 4.00.00"};
  ShowMessageWaitKey(lines, 2);
}

}  // namespace shiptab

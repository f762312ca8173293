// The program information box.
#include "app/program_information.h"

#include <string>
#include <vector>

#include "desk/data_files.h"
#include "ui/screen_primitives.h"
#include "ui/dialogs.h"

namespace shiptab {

// Clears the screen, then shows a fixed message box and waits for a key; the program state is
// neither read nor changed.
void ShowProgramInformation(ProgramState& /*state*/) {
  ClearScreen();
  std::vector<std::string> lines = {"", "         SHIPTAB", "             Version 4.00.00"};
  ShowMessageWaitKey(lines, 2);
}

}  // namespace shiptab

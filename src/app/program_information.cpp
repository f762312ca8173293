// The program information box.
#include "app/program_information.h"

#include <string>
#include <vector>

#include "log/data_files.h"
#include "ui/dialogs.h"

namespace shiptab {

void ShowProgramInformation() {
  ClearScreen();
  std::vector<std::string> lines = {"", "         SHIPTAB", "             Version 4.00.00"};
  ShowMessageWaitKey(lines, 2);
}

}  // namespace shiptab

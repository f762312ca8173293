// Start-up of the main program.
#include "app/startup.h"

#include <algorithm>
#include <cctype>

#include "app/main_menu.h"
#include "desk/chart_files.h"
#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "print/finalisation.h"

namespace shiptab {

bool CommandLineKeepsRecordManager(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  std::transform(line.begin(), line.end(), line.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return line.find("/BT") != std::string::npos;
}

void StartUp(ProgramState& state, const std::vector<std::string>& arguments) {
  DeskLock* const deskLock = state.deskLock;  // the run's, kept across the reset
  ResetProgramState(state);
  state.deskLock = deskLock;
  state.keepRecordManager = CommandLineKeepsRecordManager(arguments);

  // 1. Console, menu bar record and menus, hidden cursor.
  SetUpUserInterface(state);
  // 2. The customer indexes.
  state.customerIndexTable = MakeCustomerIndexTable();
  // 3. From here on a run-time failure goes to the run-time error handler
  //    (HandleRuntimeError below and in the main loop; the printer channel's
  //    failures too).
  InstallPrinterFailureHandler(state);
  // 4. The log's indexes, index 1, log mode.
  state.logIndexTable = MakeLogIndexTable();
  state.currentIndex = 1;
  state.historyMode = 0;
  // 5. The log and the customer file.
  state.currentFileName = kLogFileName;
  OpenLogAndCustomerFiles(state);
  // 6 to 10. Zone charts, shipper number, Canadian zone chart, rate file,
  //    shipper settings.
  HandleRuntimeError(state, [&state] {
    CloseChartFiles(state.chartFiles);
    OpenChartFiles(state.chartFiles, state.zoneTable, state.shipperNumber,
                   state.canadianZoneTable, state.settings);
  });
  // A finalisation cut short (program or record manager stopped) is carried
  // through before the operator can change the log.
  ResumeInterruptedFinalisation(state);
}

}  // namespace shiptab

// Start-up of the main program.
#include "app/startup.h"

#include <algorithm>
#include <cctype>

#include "app/main_menu.h"
#include "desk/chart_files.h"
#include "desk/desk_lock.h"
#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "print/finalisation.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "terminal/console.h"
#include "ui/screen_primitives.h"

namespace shiptab {

namespace {

// Takes the run's lock on the data directory shared, once the program will
// run: a record manager answers (without one the program ends as at any
// start without it, and leaves no lock file behind). A lock that cannot be
// taken (the lock file a link, a FIFO, not to be opened by this user) ends
// the program with a box naming the file: a desk without the lock could
// save into a log that a finalisation at another desk is emptying.
void HoldDeskLock(ProgramState& state) {
  DeskLock* const lock = state.deskLock;
  if (lock == nullptr || lock->held()) return;
  std::string version;
  GetVersion(version);
  if (RecordManagerStatus == rm_status::kNotLoaded) EndForMissingRecordManager(state);
  if (DeskLock::HeldExclusivelyElsewhere()) {
    // A finalisation (perhaps waiting at its question) or an import has the
    // directory: the wait for it is told, never a blank screen.
    ClearScreen();
    WriteText("SHIPTAB waits: a pickup is being finalized or data imported at another desk...", 12, 1, 7);
    ActiveConsole().Flush();
  }
  if (lock->HoldShared() == DeskLock::Result::kTaken) return;
  ClearScreen();
  ShowWarningBox(state, {"", "", std::string("The lock file ") + kDeskLockFileName + " of this directory",
                         "cannot be used: " + lock->reason().substr(0, 54) + ".",
                         "Remove it (it is made again at the next start) or ask",
                         "the system administrator. Nothing has been changed."},
                 5);
  ClearScreen();
  throw ProgramExit(kUnusableDeskLockExitCode);
}

}  // namespace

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
  // 1a. The data directory's lock, held until exit.
  HoldDeskLock(state);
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

// The main program's run.
#include "app/shiptab.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "desk/desk_lock.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"

namespace shiptab {

namespace {

// Takes the printer channel's failure handler away with the run's state.
struct PrinterHandlerScope {
  ~PrinterHandlerScope() { Printer().SetFailureHandler(nullptr); }
};

}  // namespace

int RunShiptab(ProgramState& state, const std::vector<std::string>& arguments) {
  PrinterHandlerScope handler;
  try {
    StartUp(state, arguments);
    RunMainLoop(state);
  } catch (const ProgramExit& exit) {
    return exit.exitCode();
  }
}

int RunShiptab(const std::vector<std::string>& arguments) {
  // Held shared until exit: tells shiptab-data that a desk works here. A
  // directory where the lock cannot be made is run without it.
  DeskLock deskLock;
  deskLock.HoldShared();
  ProgramState state;
  state.deskLock = deskLock.held() ? &deskLock : nullptr;
  const int code = RunShiptab(state, arguments);
  ResetProgramState(state);
  return code;
}

}  // namespace shiptab

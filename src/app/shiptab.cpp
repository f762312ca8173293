// The main program's run.
#include "app/shiptab.h"

#include <cstdio>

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
  // Taken shared at start-up and held until exit: tells shiptab-data and
  // the other desks that a desk works here. A directory where it cannot be
  // taken is not run.
  DeskLock deskLock;
  ProgramState state;
  state.deskLock = &deskLock;
  const int code = RunShiptab(state, arguments);
  ResetProgramState(state);
  return code;
}

}  // namespace shiptab

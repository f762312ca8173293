// The main program's run.
#include "app/shiptab.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "print/runtime_errors.h"

namespace shiptab {

int RunShiptab(const std::vector<std::string>& arguments) {
  try {
    StartUp(arguments);
    RunMainLoop();
  } catch (const ProgramExit& exit) {
    return exit.exitCode();
  }
}

}  // namespace shiptab

// Quit to DOS.
#include "app/exit.h"

#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "printing/printer_port.h"
#include "records/keyword_layer.h"
#include "terminal/console.h"
#include "ui/screen_primitives.h"

namespace shiptab {

void QuitToDos(ProgramState& state) {
  ClearScreen();
  // The cleared screen reaches the terminal before the console is given
  // back; a terminal without an alternate screen would keep the last frame.
  ActiveConsole().Flush();
  CloseEveryFile(state);
  if (!state.keepRecordManager) StopRecordManager();
  throw ProgramExit(0);
}

}  // namespace shiptab

// Quit to DOS.
#include "app/exit.h"

#include "desk/data_files.h"
#include "ui/screen_primitives.h"
#include "desk/program_state.h"
#include "platform/console.h"
#include "platform/printer_port.h"
#include "desk/runtime_errors.h"
#include "records/keyword_layer.h"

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

// Quit to DOS.
#include "app/exit.h"

#include "log/data_files.h"
#include "log/program_state.h"
#include "platform/console.h"
#include "platform/printer_port.h"
#include "print/runtime_errors.h"
#include "records/keyword_layer.h"

namespace shiptab {

void QuitToDos() {
  ProgramState& state = State();
  ClearScreen();
  // The cleared screen reaches the terminal before the console is given
  // back; a terminal without an alternate screen would keep the last frame.
  ActiveConsole().Flush();
  CloseAllKeyedFiles();
  CloseChartFiles(state.chartFiles);
  ActivePrinterPort().Close();
  if (!state.keepRecordManager) StopRecordManager();
  throw ProgramExit(0);
}

}  // namespace shiptab

// The main loop.
#include "app/main_loop.h"

#include "app/dispatch.h"
#include "app/main_menu.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "log/main_screen.h"
#include "platform/failure.h"
#include "ui/pull_down_menu.h"

namespace shiptab {

void RunMainLoopRound(ProgramState& state) {
  ShowMainScreenImage();
  ShowCurrentEntry(state);

  WindowRecord& record = state.mainMenu;
  ApplyMenuSettings(state, record);
  // A menu bar that cannot save the screen returns at once with the record
  // as it was: no key of an earlier round may be dispatched again.
  record.scanCode = 0;
  record.character = 0;
  const MainMenuDefinition& menu = MainMenu();
  PullDownMenu(record, menu.texts, menu.help, menu.disabled, menu.hotKeys, menu.exitKeys);
  HideCursor(state);

  const bool cancelled = record.scanCode == record.cancelScanCode &&
                         record.character == record.cancelCharacter;
  if (cancelled) return;
  Dispatch(state, record.scanCode, record.character, record.menuNumber, record.itemNumber);
}

void RunMainLoop(ProgramState& state) {
  for (;;) {
    try {
      RunMainLoopRound(state);
    } catch (const PlatformFailure& failure) {
      ReportRuntimeFailure(state, failure);
    }
  }
}

}  // namespace shiptab

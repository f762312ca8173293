// The history toggle.
#include "app/history_toggle.h"

#include <string>

#include "desk/shipment_entry.h"
#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "platform/dos_files.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {

namespace {

// Opens the log again as the current file after the history was refused, and
// puts the record manager's position back on the current entry, so that
// browsing goes on from it.
void ReturnToLog(ProgramState& state) {
  state.currentFileName = kLogFileName;
  OpenKeyedFile(state.currentFileName, 0, kShipmentEntrySize, kShipmentEntrySize);
  if (RecordManagerStatus != rm_status::kSuccess || EntryIsAbsent(state.currentEntry)) return;
  ShipmentEntry again = BlankEntry();
  std::string key(state.currentEntry.REFERENCE, sizeof state.currentEntry.REFERENCE);
  GetByKeyword(state.currentFileName, 0, again, key, "", "EQ");
}

}  // namespace

void ToggleHistory(ProgramState& state) {
  if (state.historyMode != 0) {
    ReopenDataFiles(state);
    return;
  }
  if (!DosFileExists(kHistoryFileName)) return;

  CloseKeyedFile(state.currentFileName);
  state.currentFileName = kHistoryFileName;
  OpenKeyedFile(state.currentFileName, 0, kShipmentEntrySize, kShipmentEntrySize);
  const bool opened = RecordManagerStatus == rm_status::kSuccess;
  if (opened) {
    ShipmentEntry first = BlankEntry();
    std::string key(11, ' ');
    GetByKeyword(state.currentFileName, 0, first, key, "", "LO");
    if (RecordManagerStatus == rm_status::kSuccess) {
      state.currentEntry = first;
      state.historyMode = 1;
      return;
    }
    CloseKeyedFile(state.currentFileName);
  }
  // Element 0 is not read; line 1 is the title the box replaces.
  ShowWarningBox(state, {"", "", "History entries are not available."}, 2);
  ReturnToLog(state);
}

}  // namespace shiptab

// The settings record read and changed under the file lock of "upsshipr.dat".
#include "desk_services/shared_settings.h"

#include <string>

#include "desk/chart_files.h"
#include "desk/settings_lock.h"
#include "desk_services/program_state.h"
#include "platform/dos_files.h"
#include "platform/failure.h"

namespace shiptab {
namespace {

// Settings travel from the file to memory and back under one lock. UpdateSettingsUnderLock does
// the reading and the conditional write; RefreshSettings hands it a change that declines the
// write, WriteEditedSettings one that merges a screen's edits into the fresh record.
void EnsureSettingsOpen(ProgramState& state) {
  if (!state.chartFiles.settings.isOpen()) {
    state.chartFiles.settings.Open(kSettingsFileName, sizeof(ShipperSettings));
  }
}

}  // namespace

void UpdateSettingsUnderLock(ProgramState& state,
                             const std::function<bool(ShipperSettings&)>& change) {
  EnsureSettingsOpen(state);
  const SettingsFileLock lock;
  ShipperSettings current{};
  state.chartFiles.settings.Read(1, &current);
  state.settings = current;
  if (change(state.settings)) WriteShipperSettings(state.chartFiles, state.settings);
}

void RefreshSettings(ProgramState& state) {
  UpdateSettingsUnderLock(state, [](ShipperSettings&) { return false; });
}

void WriteEditedSettings(ProgramState& state, const ShipperSettings& opened) {
  // Copied first, because the read under the lock overwrites state.settings.
  const ShipperSettings edited = state.settings;
  UpdateSettingsUnderLock(state, [&](ShipperSettings& file) {
    const ShipperSettings onFile = file;
    file = edited;
    // If the screen opened with 100 and left it, and the file now says 105, 105 stays; an edit to
    // 200 is written as 200.
    if (edited.defaultReference.get() == opened.defaultReference.get())
      file.defaultReference = onFile.defaultReference;
    if (edited.pickupRecordNumber.get() == opened.pickupRecordNumber.get())
      file.pickupRecordNumber = onFile.pickupRecordNumber;
    return true;
  });
}

}  // namespace shiptab

// The shipper settings as several desks share them: "upsshipr.dat" is the
// one place of the counters that every desk advances (the default reference
// number of new entries and the pickup record number of the next manifest),
// so each use reads the record afresh and each change is written under an
// exclusive lock on the file, which every desk's update takes in turn. The
// settings in memory follow the file. Touches only "upsshipr.dat" (through
// the open chart file of the program state and a locking descriptor of its
// own); the lock is an open-file-description lock (fcntl F_OFD_SETLKW),
// which also holds on a data directory that machines share over NFS.
#pragma once

#include <cstdint>
#include <functional>

#include "desk/chart_records.h"

namespace shiptab {

struct ProgramState;

// Under the lock: reads record 1 of "upsshipr.dat" into state.settings and
// runs `change` on it; when `change` returns true the record is written back
// before the lock is released. Throws PlatformFailure when the file cannot
// be opened, locked, read or written (state.settings is then as read).
void UpdateSettingsUnderLock(ProgramState& state, const std::function<bool(ShipperSettings&)>& change);

// state.settings as the file holds them now (read under the lock).
void RefreshSettings(ProgramState& state);

// A settings screen's save: state.settings as edited, except the two
// counters, which keep the file's values unless the screen changed them from
// `opened` (the settings as the screen began), so that numbers another desk
// used meanwhile are not set back.
void WriteEditedSettings(ProgramState& state, const ShipperSettings& opened);

}  // namespace shiptab

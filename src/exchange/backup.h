// shiptab-data backup: a consistent copy of a data directory while the
// desks keep working. The keyed files come from the record manager's
// snapshot (records/snapshot_request.h: every keyed file as of one moment
// between two requests, never part of a transaction, the finalisation's
// journal copied in the same moment); the charts, settings, label set-up
// and shipper number are copied under the locks the desks use for them
// (the directory lock shared, so no import or finalisation runs; the
// settings record's lock). Everything goes into a new folder beside the
// destination (partial_folder.h), is listed with its SHA-256 sum in
// MANIFEST, synced, and only then given its name (never replacing
// anything): a backup cut short leaves nothing under that name. A
// destination ending in ".tar.gz" is a gzipped tar archive of those files
// (backup_archive.h), written and synced inside that folder and then
// renamed. Partial folders of earlier backups cut short are removed first.
// Touches the data directory (read) and the destination's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace shiptab {

struct BackupOptions {
  std::string destination;  // the backup's name; with `keep`, the folder of backups
  int keep = 0;             // > 0: a new backup "shiptab-YYYYMMDD-HHMMSS" in `destination`,
                            // and only the newest `keep` of them stay
  int lockWaitSeconds = 900;  // how long to wait for an import or finalisation to end
};

struct BackupReport {
  std::string path;            // where the backup is
  size_t files = 0;
  uint64_t bytes = 0;
  uint64_t momentMicroseconds = 0;  // how long the record manager served nobody else for the moment
  uint64_t heldMicroseconds = 0;    // the longest it did so for one request of the backup
  uint64_t archiveBytes = 0;   // the archive's size, for DEST.tar.gz
  std::vector<std::string> removed;  // older backups removed (--keep)
  std::vector<std::string> stale;    // partial folders of backups cut short, removed
  double snapshotSeconds = 0;  // the keyed files' snapshot, copy included
  double sumSeconds = 0;       // the MANIFEST's sums
};

// Backs up the data directory `dataDir`. Prints a line on `notes` (standard
// error) when it waits for a lock. Fails with nothing under the final name.
Result<BackupReport> TakeBackup(const std::string& dataDir, const BackupOptions& options);

}  // namespace shiptab

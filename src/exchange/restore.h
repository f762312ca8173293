// shiptab-data restore: puts a backup back. The backup must verify
// (verify.h). A record manager whose files are tables (recmgr --database)
// loads the keyed files into the site of the data directory, refusing a
// site that holds data unless `replace`; otherwise the keyed files are
// copied as they are, SQLite files, into a data directory that holds no
// data. The other files are copied beside them. Every file is written
// aside, synced, and only then renamed into place. A backup archive
// (backup_archive.h) is unpacked into a partial folder of the data
// directory first and restored from there. Touches the backup (read) and
// the data directory.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace shiptab {

struct RestoreReport {
  std::vector<std::string> files;  // restored, by name
  bool intoSite = false;           // the keyed files went into the record manager's tables
  std::vector<std::string> stale;  // partial folders of restores cut short, removed
};

// Restores the backup `source` into the data directory `dataDir`.
Result<RestoreReport> RestoreBackup(const std::string& source, const std::string& dataDir, bool replace);

}  // namespace shiptab

// Backups as one file: a gzipped tar archive (libarchive) of a backup
// folder's files, the MANIFEST first, and its unpacking. An archive given
// to verify or restore is untrusted: only regular files with plain names
// (no folder, no "..", no absolute path, no hidden name) are unpacked,
// each once, the MANIFEST first and then only the files it lists, each
// made new inside the folder given, never through a link. Touches the
// archive's descriptor or file and the folder given.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "exchange/partial_folder.h"
#include "platform/status.h"

namespace shiptab {

// DEST names an archive: it ends in ".tar.gz".
bool IsArchiveName(const std::string& path);

// Writes the regular files `names` of the folder `dirFd` (the MANIFEST
// among them goes first) as a gzipped tar archive into `out`, then syncs
// it. kFull when the disk is full.
Status WriteArchive(int dirFd, const std::vector<std::string>& names, int out);

// Unpacks the archive at `path` into the empty folder `dirFd`; refuses it
// (kCorrupt, saying which entry and why) at the first entry that breaks
// the rules above.
Status UnpackArchive(const std::string& path, int dirFd);
// The same into a new partial folder beside `beside` (partial_folder.h),
// removed again when the unpacking fails.
Result<std::unique_ptr<PartialFolder>> UnpackIntoPartial(const std::string& path, const std::string& beside,
                                                         const struct stat* like);

}  // namespace shiptab

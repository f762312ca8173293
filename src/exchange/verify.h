// shiptab-data verify: checks a backup (a folder with a MANIFEST) or a data
// directory at rest: every keyed file opens, passes SQLite's integrity
// check and fits its specification (recmgr/keyed_file_check.h), every
// fixed-length file has a size its records make, and, in a backup, every
// file of the MANIFEST is there with its sum and no other file is. A data
// directory whose keyed files the record manager holds open is not at
// rest: it is told as such, not checked. A backup archive is unpacked into
// a private folder under $TMPDIR (backup_archive.h) and checked there.
// Reads only, but for that folder.
#pragma once

#include <string>
#include <vector>

namespace shiptab {

// What is wrong in `dir`, one line each, beginning with the file's name
// ("upszone.dat: 2300 bytes, not a whole number of 12-byte records");
// empty when nothing is.
std::vector<std::string> VerifyDirectory(const std::string& dir);
// The same for a backup folder or archive (IsArchiveName).
std::vector<std::string> VerifyBackup(const std::string& path);

}  // namespace shiptab

// shiptab-data verify: checks a backup (a folder with a MANIFEST) or a data
// directory at rest: every keyed file opens, passes SQLite's integrity
// check and fits its specification (recmgr/keyed_file_check.h), every
// fixed-length file has a size its records make, and, in a backup, every
// file of the MANIFEST is there with its sum and no other file is. Reads
// only.
#pragma once

#include <string>
#include <vector>

namespace shiptab {

// What is wrong in `dir`, one line each, beginning with the file's name
// ("upszone.dat: 2300 bytes, not a whole number of 12-byte records");
// empty when nothing is.
std::vector<std::string> VerifyDirectory(const std::string& dir);

}  // namespace shiptab

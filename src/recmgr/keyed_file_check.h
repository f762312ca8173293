// The check of one keyed file at rest (a file of a backup, or of a data
// directory no record manager holds): it opens as an SQLite database of
// this record manager, passes SQLite's integrity check, holds a file
// specification that parses, and each record has the record length and the
// index values its key fields give, keys without duplicates unique. Opens
// the file read-only; changes nothing.
#pragma once

#include <string>
#include <vector>

namespace shiptab {
namespace recmgr {

// What is wrong with the keyed file at `path`, one line each ("record 17
// has 240 bytes, not 246"); empty when nothing is. At most a few lines of
// each kind, with a count of the rest.
std::vector<std::string> CheckKeyedFile(const std::string& path);

}  // namespace recmgr
}  // namespace shiptab

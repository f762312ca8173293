// The SQLite back end's part of a snapshot: which files of a data
// directory are keyed files (KeyedFile::Freeze holds their bytes), and the
// SQLite keyed file made from rows read elsewhere (the PostgreSQL back
// end's snapshot) or read back as rows (its load). Touches the files of the directories
// given and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "recmgr/file_spec.h"
#include "recmgr/storage.h"

struct sqlite3;

namespace shiptab {
namespace recmgr {

// True when the first bytes of a file (at least 72) are those of a keyed
// file of this record manager: an SQLite database with its application id.
bool LooksLikeKeyedFile(const unsigned char* header, size_t length);

// True when the regular file at `path` (not reached through a link) starts
// as LooksLikeKeyedFile wants.
bool FileLooksLikeKeyedFile(const std::string& path);

// The keyed files of the directory `dir` by name (LooksLikeKeyedFile; side
// files and hidden names left out), sorted.
Result<std::vector<std::string>> SqliteKeyedFileNames(const std::string& dir);

// One row of a keyed file as a back end stores it.
struct StoredRow {
  int64_t id = 0;
  std::string data;
  KeyColumns columns;
};

// Writes a new SQLite keyed file `name` into `dirFd`: specification
// `spec`, duplicate-key sequence `sequence`, and the rows `next` gives
// (false when there are no more; a Status on failure) with their positions
// and index values as they are. Returns its size.
Result<uint64_t> WriteKeyedFileFromRows(int dirFd, const std::string& name, const FileSpec& spec,
                                        uint64_t sequence,
                                        const std::function<Result<bool>(StoredRow&)>& next);

// True when another process holds the SQLite file at `path` with a lock
// that keeps readers out: a record manager that has it open keeps the
// exclusive lock on its lock bytes (locking_mode EXCLUSIVE) until it closes
// it. Asks the kernel (F_OFD_GETLK); takes no lock.
bool HeldByAnotherProcess(const std::string& path);

// Opens the SQLite file at `path` read-only, without making side files
// when no write-ahead log lies beside it. Returns SQLite's code.
int OpenForReading(const std::string& path, sqlite3** db);

// The names of the keyed files of the directory open at `dirFd`, sorted.
std::vector<std::string> KeyedFileNamesIn(int dirFd);

// The file specification (record length and keys) and duplicate-key
// sequence of the SQLite keyed file at `path`.
Status ReadKeyedFileHead(const std::string& path, FileSpec& spec, uint64_t& sequence);

// Reads an SQLite keyed file at `path` (read-only) row by row: its
// specification and sequence, then `each` for every row in position order.
Status ReadKeyedFileRows(const std::string& path, FileSpec& spec, uint64_t& sequence,
                         const std::function<Status(const StoredRow&)>& each);

}  // namespace recmgr
}  // namespace shiptab

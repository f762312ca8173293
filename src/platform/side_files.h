// The side files the record manager's storage engine keeps beside a keyed
// file (SQLite's journals and the record manager's own transaction
// journal), and the directory sync that makes a new, renamed or deleted
// name durable. Shared by the file services (dos_files.h), which carry side
// files along when a file is deleted or renamed, and by the record manager,
// which writes and removes them. Relies on POSIX only.
#pragma once

#include <string>

namespace shiptab {

// Suffixes that, appended to a keyed file's path, name its side files.
inline constexpr const char* kSideFileSuffixes[] = {"-journal", "-wal", "-shm", "-txn"};

// The side file holding the record manager's journal of a transaction over
// several files.
inline constexpr const char* kTransactionJournalSuffix = "-txn";

// The directory part of `path` ("." without one, "/" for a file in the root).
std::string DirectoryOfPath(const std::string& path);

// Makes the entries of directory `dir` durable (fsync of the directory).
// Returns false with `error` set when the directory cannot be opened or
// synced.
bool SyncDirectory(const std::string& dir, std::string& error);
// The same for the directory `dir` already opened as `fd`, which it closes;
// an `fd` below 0 is the failure of that open (errno still telling why).
bool SyncOpenedDirectory(int fd, const std::string& dir, std::string& error);

}  // namespace shiptab

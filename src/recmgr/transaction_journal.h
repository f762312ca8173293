// The record manager's journal of a transaction over several SQLite keyed
// files: its byte format and durable writing. Each SQLite file commits on
// its own, so a transaction that changed several files is made atomic by an
// intent (redo) journal written before any of them commits:
//
//   1. every file but the first gets a stub beside it (path + "-txn"): the
//      transaction number and the path of the coordinator journal; synced;
//   2. the coordinator journal beside the first file: the transaction number
//      and, for each file, its identity (a random id kept in the file), its
//      sequence number after the transaction and every row it wrote or
//      deleted; synced. Once it is complete on disk the transaction is
//      committed;
//   3. each file commits its SQLite transaction, which also records the
//      transaction number in the file;
//   4. the stubs are removed, then the coordinator journal.
//
// Opening a file finishes what a crash interrupted (keyed_file.cpp): a stub
// whose coordinator journal is complete, or a complete coordinator journal,
// has the file's part written again unless the file already holds that
// transaction number or a later one; an incomplete journal, or a stub
// without its coordinator, means the transaction never committed and is
// removed. Transaction numbers grow (nanoseconds, above every number the
// files hold), so a journal that reappears after a power cut never undoes
// a later change. Pure format code plus file writing; touches only the
// journal paths it is given. Failures come back as Status / Result
// (platform/status.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace shiptab {
namespace recmgr {

struct JournalChange {
  bool remove = false;  // a deleted row; otherwise the row as written
  int64_t rowid = 0;
  std::string data;
  std::vector<std::optional<std::string>> columns;
};

struct JournalPart {
  std::string path;
  std::string uid;        // the file's random identity
  uint64_t sequence = 0;  // the file's sequence number after the transaction
  std::vector<JournalChange> changes;
};

struct Journal {
  uint64_t transaction = 0;
  bool coordinator = false;
  std::string coordinatorPath;  // stubs: where the coordinator journal lies
  std::vector<JournalPart> parts;  // coordinator: one per file
};

std::string EncodeJournal(const Journal& journal);
// The journal the bytes hold; kCorrupt when they are no complete, undamaged
// journal (one whose writing a crash cut short, say).
Result<Journal> DecodeJournal(const std::string& bytes);

// Writes `bytes` to a new file at `path` (replacing one there) and syncs
// the file; the caller syncs the directory. kFull when the disk is full,
// kIoError for any other refusal.
Status WriteFileDurably(const std::string& path, const std::string& bytes);
// The whole file, or nullopt when it does not exist; kIoError when it
// cannot be read.
Result<std::optional<std::string>> ReadWholeFile(const std::string& path);

}  // namespace recmgr
}  // namespace shiptab

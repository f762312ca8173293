// One keyed file on disk: an SQLite database holding the file
// specification, the records and one index per key. This layer stores and
// finds rows; the record manager's rules (currency, statuses, key checks)
// live in the engine above it. Touches only the database file it names and
// its side files ("-wal", "-shm", "-journal").
//
// Layout of the database (application_id kApplicationId, user_version 1):
//   shiptab_file(spec BLOB, seq INTEGER)   one row: the file specification as
//                                          given, and the last sequence
//                                          number given to a duplicate key
//   shiptab_records(id INTEGER PRIMARY KEY, data BLOB, k0 BLOB, k1 ...)
//                                          id is the record's position; kN
//                                          the index value of key N, NULL
//                                          for a null key
//   shiptab_keyN: UNIQUE index on kN       (index values are distinct by
//                                          construction, file_spec.h)
//
// Durability: the database runs in WAL mode with synchronous=FULL, and every
// change is one transaction committed before the call returns.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recmgr/file_spec.h"

struct sqlite3;
struct sqlite3_stmt;

namespace shiptab {
namespace recmgr {

constexpr int32_t kApplicationId = 0x53485442;  // "SHTB"

enum class StoreResult {
  kOk,
  kNotFound,   // no row answers the request
  kDuplicate,  // a unique index already holds the value; nothing changed
  kFull,       // the disk is full or the record positions are used up; nothing changed
  kError,      // the storage engine failed; nothing changed (see lastError())
};

enum class OpenResult { kOk, kMissing, kNotKeyed, kError };

// Index values of every key of one record; nullopt for a null key.
using KeyColumns = std::vector<std::optional<std::string>>;

class KeyedFile {
 public:
  enum class Seek { kGreaterOrEqual, kGreater, kLessOrEqual, kLess };
  enum class Step { kFirst, kLast, kNext, kPrevious };

  // Writes a new, empty keyed file of specification `spec` at `path`,
  // replacing whatever file is there together with its side files. The
  // file is built under a temporary name and renamed into place, so a crash
  // leaves either the old file or the new one. Returns kOk, or kError with
  // `error` set.
  static StoreResult CreateFile(const std::string& path, const FileSpec& spec, std::string& error);

  // Opens the keyed file at `path`. kMissing: no such file. kNotKeyed: the
  // file exists but is no keyed file of this record manager (it is left
  // untouched). kError: it could not be opened (`error` says why).
  static OpenResult Open(const std::string& path, std::unique_ptr<KeyedFile>& file,
                         std::string& error);

  ~KeyedFile();
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  const FileSpec& spec() const { return spec_; }
  const std::string& path() const { return path_; }
  // The identity of the file opened (it stays the same while the file is open).
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  // The sequence number the next duplicate key will get.
  uint64_t NextSequence() const { return sequence_ + 1; }
  const std::string& lastError() const { return lastError_; }

  // The first row of index `key` from `bound` in the direction of `seek`
  // (index values compared byte by byte; null keys never found).
  StoreResult SeekKey(int key, Seek seek, const std::string& bound, int64_t& rowid,
                      std::string& data, std::string& column);
  // Physical order: the first, last, next or previous row by position.
  StoreResult StepRow(Step step, int64_t from, int64_t& rowid, std::string& data);
  // The row at position `rowid`, with its index values when `columns` is given.
  StoreResult ReadRow(int64_t rowid, std::string& data, KeyColumns* columns);

  // The index values of `record`: none for a null key; keys with
  // duplicates get `sequence` appended.
  KeyColumns ColumnsFor(const uint8_t* record, uint64_t sequence) const;

  // Adds a row; `sequenceUsed` is the sequence number given to duplicate
  // keys (0 when none), recorded with it in the same transaction.
  StoreResult Insert(const uint8_t* record, const KeyColumns& columns, uint64_t sequenceUsed,
                     int64_t& rowid);
  // Rewrites the row at `rowid`.
  StoreResult Update(int64_t rowid, const uint8_t* record, const KeyColumns& columns,
                     uint64_t sequenceUsed);
  // Deletes the row at `rowid`.
  StoreResult Delete(int64_t rowid);

  // Adds `records` (each of the record length) in one transaction, each
  // with index values as Insert gives them: all or nothing (a duplicate
  // key or a record of another length refuses the whole batch). For
  // setting up large files in tools and benchmarks; clients have no such
  // request.
  StoreResult InsertMany(const std::vector<std::string>& records);

  StoreResult CountRecords(uint32_t& count);
  // Number of distinct key values in index `key` (null keys not counted).
  StoreResult CountDistinctKeys(int key, uint32_t& count);

 private:
  KeyedFile() = default;
  sqlite3_stmt* Prepare(sqlite3_stmt*& slot, const std::string& sql);
  StoreResult Fail(int code);
  // Opens the transaction of a change.
  StoreResult Begin();
  // Ends the transaction Begin opened for a change whose statements gave
  // `result`: refuses a last position past kMaxPosition (kFull), stores
  // `sequence` as the file's sequence number when `storeSequence`, and
  // commits. On any failure rolls back and returns it, the sequence number
  // left as it was.
  StoreResult Finish(StoreResult result, bool storeSequence, uint64_t sequence);
  StoreResult Write(sqlite3_stmt* statement, uint64_t sequenceUsed);
  bool BindColumns(sqlite3_stmt* statement, int first, const KeyColumns& columns);

  sqlite3* db_ = nullptr;
  FileSpec spec_;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  uint64_t sequence_ = 0;
  std::string lastError_;

  std::vector<sqlite3_stmt*> seek_[4];
  sqlite3_stmt* step_[4] = {};
  sqlite3_stmt* readRow_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* setSequence_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace recmgr
}  // namespace shiptab

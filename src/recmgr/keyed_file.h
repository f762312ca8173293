// One keyed file on disk: an SQLite database holding the file
// specification, the records and one index per key, behind the StoredFile
// interface of storage.h. This layer stores and finds rows; the record
// manager's rules live in the engine above it. Touches only the database
// file it names and its side files (platform/side_files.h).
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
//   shiptab_txn(uid BLOB, txn INTEGER)     one row: the file's random
//                                          identity and the number of the
//                                          last transaction over several
//                                          files it took part in
//                                          (transaction_journal.h); added
//                                          when a file without it is opened
//
// One owner: the file is opened in SQLite's exclusive locking mode, so the
// record manager that opened it holds its lock until it closes it (no lock
// is taken and dropped per request, no shared-memory index is used), and a
// second record manager opening it gets kLocked. The reads
// between two changes share one read transaction.
//
// Durability: the database runs in WAL mode with synchronous=FULL, and every
// change outside a transaction is one SQLite transaction committed before
// the call returns. Between BeginTransaction and CommitTransaction the
// changes stay in one open SQLite transaction (each change in a savepoint,
// so a refused change leaves the others), and are kept as journal changes
// for a commit over several files.
//
// The sources: keyed_file.cpp (creating, opening, the statements),
// keyed_file_reads.cpp, keyed_file_writes.cpp (changes and a client's
// transaction), keyed_file_recovery.cpp (journal parts and crash recovery).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recmgr/file_spec.h"
#include "recmgr/storage.h"
#include "recmgr/transaction_journal.h"

struct sqlite3;
struct sqlite3_stmt;

namespace shiptab {
namespace recmgr {

constexpr int32_t kApplicationId = 0x53485442;  // "SHTB"

// A record manager may hold thousands of files open at once, each its own
// SQLite connection. Called before SQLite's first use in the process: no
// page cache is allocated in bulk ahead of use (SQLite's default sets aside
// some 20 pages, 55 kB, for every connection), so that an open file costs
// what its connection, write-ahead-log index, statements and cached pages
// take (bench/open_files_bench). Too late once SQLite runs (a tool used it
// first), which costs memory and nothing else. Open and CreateFile call it.
void KeepPageCachesSmall();

class KeyedFile final : public StoredFile {
 public:
  // Writes a new, empty keyed file of specification `spec` at `path`,
  // replacing whatever file is there together with its side files. The
  // file is built under a temporary name and renamed into place, so a crash
  // leaves either the old file or the new one. kIoError when it cannot.
  static Status CreateFile(const std::string& path, const FileSpec& spec);

  // Opens the keyed file at `path` and takes its lock, first finishing a
  // transaction over several files that a crash interrupted. kMissing: no
  // such file. kNotKeyed: the file exists but is no keyed file of this
  // record manager (it is left untouched). kLocked: another record manager
  // holds it. kIoError: it could not be opened (the message says why).
  static Status Open(const std::string& path, std::unique_ptr<KeyedFile>& file);

  // True when another connection (another record manager) holds the lock
  // of the SQLite database at `path`.
  static bool HeldByAnother(const std::string& path);

  ~KeyedFile() override;
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

  Status SeekKey(int key, Seek seek, const std::string& bound, int64_t& rowid, std::string& data,
                 std::string& column) override;
  Status StepRow(Step step, int64_t from, int64_t& rowid, std::string& data) override;
  Status ReadRow(int64_t rowid, std::string& data, KeyColumns* columns) override;
  Status Insert(const uint8_t* record, KeyColumns& columns, uint64_t sequenceUsed,
                int64_t& rowid) override;
  Status Update(int64_t rowid, const uint8_t* record, const KeyColumns& columns,
                uint64_t sequenceUsed) override;
  Status Delete(int64_t rowid) override;
  // Adds `records` in one SQLite transaction (not inside a client's
  // transaction): all or nothing.
  Status InsertMany(const std::vector<std::string>& records) override;
  Status CountRecords(uint32_t& count) override;
  Status CountDistinctKeys(int key, uint32_t& count) override;

  // --- a client's transaction on this file --------------------------------
  bool inTransaction() const { return inTransaction_; }
  // Opens the SQLite transaction that holds the changes from now on.
  Status BeginTransaction();
  // Commits it; a nonzero `transaction` is recorded as the file's last
  // transaction over several files in the same commit. On failure the
  // transaction stays open (the caller rolls back).
  Status CommitTransaction(uint64_t transaction);
  // Undoes every change since BeginTransaction.
  void RollbackTransaction();
  // This file's part of a journal: its identity, sequence number and
  // changes, read back from the open transaction: every row it touched
  // removed, then those still there written as they stand now (a replay
  // in that order meets no key of an intermediate state). kIoError when a
  // row cannot be read.
  Status JournalPartOfTransaction(JournalPart& part);
  // The last transaction over several files this file holds.
  uint64_t committedTransaction() const { return committedTransaction_; }
  // Writes `part` of transaction `transaction` into the file, all or nothing
  // (the journal's redo of a commit that did not finish).
  Status ApplyJournalPart(const JournalPart& part, uint64_t transaction) { return Replay(part, transaction); }
  // For a snapshot (backup_sqlite.cpp), not inside a client's transaction:
  // ends the shared read transaction, moves the whole write-ahead log into
  // the database file and stops automatic checkpoints, so that the file's
  // bytes stay those of this moment (changes go on into the log) until
  // Thaw. Returns the file's size.
  Result<uint64_t> Freeze();
  // Automatic checkpoints again.
  void Thaw();

 private:
  KeyedFile() = default;
  sqlite3_stmt* Prepare(sqlite3_stmt*& slot, const std::string& sql);
  Status Fail(int code);
  Status Run(sqlite3_stmt* statement);
  // Opens the transaction of a change (a savepoint inside a client's transaction).
  Status Begin();
  // The read transaction the reads between changes share.
  Status StartReading();
  Status StopReading();
  // Ends the transaction Begin opened for a change whose statements gave
  // `result`: refuses a last position past kMaxPosition (kFull), stores
  // `sequence` as the file's sequence number when `storeSequence`, and
  // commits (releases the savepoint). On any failure rolls back and returns
  // it, the sequence number left as it was.
  Status Finish(Status result, bool storeSequence, uint64_t sequence);
  Status Write(sqlite3_stmt* statement, uint64_t sequenceUsed);
  bool BindColumns(sqlite3_stmt* statement, int first, const KeyColumns& columns);
  // Notes a row a client's transaction has changed (only its position: the
  // rows are read back if a journal needs them, so that a transaction of a
  // million changes does not hold them in memory).
  void Remember(int64_t rowid);
  // The steps of Open, in order; each returns kOk or why the file cannot
  // be opened (StorageBackend::Open). Connect opens the database and sets
  // exclusive locking; ReadSpecification recognises the file and reads its
  // specification and sequence number; PrepareRowStatements is false when
  // the schema does not fit; TakeWriteLock takes the lock for good;
  // ReadIdentity reads the file's identity and prepares the rest.
  Status Connect();
  Status ReadSpecification();
  bool PrepareRowStatements();
  Status TakeWriteLock();
  Status ReadIdentity();
  // Finishes the transaction of a journal beside this file, if any.
  Status Recover();
  // Recover's two cases: the journal beside the file is a stub, or the
  // coordinator journal itself. kIoError when a journal cannot be read or
  // the file's part cannot be written, kLocked or kIoError when another
  // file of the transaction cannot be opened.
  Status RecoverFromStub(const Journal& stub);
  Status RecoverFromCoordinator(const Journal& journal);
  // This file's part of `journal`, or nullptr when it took no part.
  const JournalPart* OwnPart(const Journal& journal) const;
  // Writes `part` of transaction `transaction` into the file, all or nothing.
  Status Replay(const JournalPart& part, uint64_t transaction);

  sqlite3* db_ = nullptr;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string uid_;
  uint64_t committedTransaction_ = 0;
  bool inTransaction_ = false;
  bool reading_ = false;
  uint64_t sequenceBeforeTransaction_ = 0;
  std::vector<int64_t> touched_;  // positions changed in the open transaction (repeats kept)

  std::vector<sqlite3_stmt*> seek_[4];
  sqlite3_stmt* step_[4] = {};
  sqlite3_stmt* readRow_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* setSequence_ = nullptr;
  sqlite3_stmt* setTransaction_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* beginRead_ = nullptr;
  sqlite3_stmt* savepoint_ = nullptr;
  sqlite3_stmt* release_ = nullptr;
  sqlite3_stmt* rollbackTo_ = nullptr;
};

}  // namespace recmgr
}  // namespace shiptab

// The engine's storage back ends: one interface, two implementations (SQLite
// files, keyed_file.h and sqlite_storage.h, the default; a PostgreSQL
// database, pg_storage.h). A back end stores and finds the rows of keyed
// files; the record manager's rules (currency, statuses, key checks, record
// locks within one record manager, which client may touch a file) live in
// the engine above it. Nothing here knows about clients' buffers.
//
// Every file has the same model: records with a 32-bit position (1 and up,
// never 0), and per key one index value (file_spec.h) or none (null key),
// index values compared byte by byte. A change outside a transaction is
// durable when the call returns; inside a client's transaction (Join) it is
// visible to that client at once and becomes durable at Commit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "recmgr/file_spec.h"

namespace shiptab {
namespace recmgr {

using ClientId = uint64_t;

// Index values of every key of one record; nullopt for a null key.
using KeyColumns = std::vector<std::optional<std::string>>;

// One keyed file written by a snapshot: its name and size in bytes.
struct SnapshotEntry {
  std::string name;
  uint64_t bytes = 0;
};

// One open keyed file of a back end. Its calls answer with a Status:
// kNotFound, no row answers the request; kDuplicate, a unique index already
// holds the value; kFull, the disk is full or the record positions are used
// up; kLocked, another record manager holds a lock on the row; kIoError, the
// storage engine failed (the message says why). Nothing changed on any of
// them.
class StoredFile {
 public:
  enum class Seek { kGreaterOrEqual, kGreater, kLessOrEqual, kLess };
  enum class Step { kFirst, kLast, kNext, kPrevious };

  virtual ~StoredFile() = default;

  const FileSpec& spec() const { return spec_; }
  // The path the file was opened by.
  const std::string& path() const { return path_; }
  // What makes two paths the same file (the engine's table of open files).
  const std::string& identity() const { return identity_; }
  // The sequence number the next duplicate key will get (a back end shared
  // by several record managers draws it from the store).
  virtual uint64_t NextSequence() { return sequence_ + 1; }
  // The sequence number an Insert is to append; a back end that numbers
  // duplicate keys in the insert itself gives a stand-in and renumbers.
  virtual uint64_t SequenceForInsert() { return NextSequence(); }

  // The index values of `record`: none for a null key; keys with
  // duplicates get `sequence` appended.
  KeyColumns ColumnsFor(const uint8_t* record, uint64_t sequence) const;

  // The first row of index `key` from `bound` in the direction of `seek`
  // (index values compared byte by byte; null keys never found).
  virtual Status SeekKey(int key, Seek seek, const std::string& bound, int64_t& rowid,
                         std::string& data, std::string& column) = 0;
  // Physical order: the first, last, next or previous row by position.
  virtual Status StepRow(Step step, int64_t from, int64_t& rowid, std::string& data) = 0;
  // The row at position `rowid`, with its index values when `columns` is given.
  virtual Status ReadRow(int64_t rowid, std::string& data, KeyColumns* columns) = 0;

  // Adds a row; `sequenceUsed` is the sequence number given to duplicate
  // keys (0 when none), recorded with it in the same transaction. On
  // success `columns` holds the index values as stored.
  virtual Status Insert(const uint8_t* record, KeyColumns& columns, uint64_t sequenceUsed,
                        int64_t& rowid) = 0;
  // Rewrites the row at `rowid`.
  virtual Status Update(int64_t rowid, const uint8_t* record, const KeyColumns& columns,
                        uint64_t sequenceUsed) = 0;
  // Deletes the row at `rowid`.
  virtual Status Delete(int64_t rowid) = 0;
  // Adds `records` (each of the record length) all or nothing, each with
  // index values as Insert gives them. For tools and benchmarks.
  virtual Status InsertMany(const std::vector<std::string>& records) = 0;

  virtual Status CountRecords(uint32_t& count) = 0;
  // Number of distinct key values in index `key` (null keys not counted).
  virtual Status CountDistinctKeys(int key, uint32_t& count) = 0;

 protected:
  FileSpec spec_;
  std::string path_;
  std::string identity_;
  uint64_t sequence_ = 0;
};

class StorageBackend {
 public:
  virtual ~StorageBackend() = default;

  // One line for the log: which back end, and where.
  virtual std::string Describe() const = 0;
  // The identity a file of that path has or would have (StoredFile::identity);
  // "" when the path names nothing this back end can hold.
  virtual std::string IdentityOf(const std::string& path) = 0;

  // Makes a new, empty keyed file of `spec` at `path`. `replace`: a file
  // already there is replaced (the engine has made sure nobody has it
  // open); otherwise kExists; kNotFound when the path is no place for a file,
  // kLocked when another record manager holds the file there.
  virtual Status Create(const std::string& path, const FileSpec& spec, bool replace) = 0;
  // Opens the keyed file at `path`.
  // kNotFound: no such file. kCorrupt: the file exists but is no keyed file
  // of this record manager (left untouched). kLocked: another record
  // manager holds it. kIoError: it could not be opened (the message says why).
  virtual Status Open(const std::string& path, std::shared_ptr<StoredFile>& file) = 0;

  // The requests that follow are `client`'s (a back end with a connection
  // per transaction routes them).
  virtual void Enter(ClientId client) { (void)client; }

  // Client's transaction: `file` is about to get its first change of the
  // transaction. Changes from now on are held until Commit or Rollback.
  virtual Status Join(ClientId client, StoredFile& file) = 0;
  // Makes every change of the client's transaction on `files` (the files
  // it joined) durable together. On failure nothing of it stays.
  virtual Status Commit(ClientId client, const std::vector<StoredFile*>& files) = 0;
  // Undoes every change of the client's transaction on `files`.
  virtual void Rollback(ClientId client, const std::vector<StoredFile*>& files) = 0;

  // Record locks among several record managers on one store. The engine
  // keeps the locks of its own clients; these say whether another record
  // manager holds the row. SQLite files belong to one record manager, so
  // its answers are "free" and nothing is kept.
  virtual Status LockRow(StoredFile& file, int64_t rowid) {
    (void)file, (void)rowid;
    return Status::Ok();
  }
  virtual void UnlockRow(StoredFile& file, int64_t rowid) { (void)file, (void)rowid; }

  // The snapshot of a backup (backup_snapshot.h), on a back end whose
  // files are not SQLite files: writes every keyed file of the data
  // directory `sourceDir` as it is now into the directory open at
  // `destinationFd`, each as an SQLite keyed file of its own name, and
  // lists them in `written`. `findOpen` gives the file the engine has open
  // under an identity (nullptr when none). The engine calls it between
  // requests, while no client's transaction holds changes.
  virtual Status WriteSnapshot(const std::string& sourceDir, int destinationFd,
                               const std::function<StoredFile*(const std::string&)>& findOpen,
                               std::vector<SnapshotEntry>& written) {
    (void)sourceDir, (void)destinationFd, (void)findOpen, (void)written;
    return Status::Refused("this back end takes no snapshots");
  }
  // The snapshot on SQLite files: the names of the keyed files of `dir`
  // (kRefused: this back end writes its snapshot with WriteSnapshot), and
  // the freeze of one open file: its bytes stay those of this moment, all
  // changes going on elsewhere (the write-ahead log), until ThawFile. Gives
  // the file's size then.
  virtual Result<std::vector<std::string>> KeyedFileNames(const std::string& dir) {
    (void)dir;
    return Status::Refused("not SQLite files");
  }
  virtual Result<uint64_t> FreezeFile(StoredFile& file) {
    (void)file;
    return Status::Refused("not SQLite files");
  }
  virtual void ThawFile(StoredFile& file) { (void)file; }

  // The restore of a snapshot into a back end of tables: puts every keyed
  // file of the snapshot directory open at `sourceFd` into the store as the
  // files of the data directory `intoDir`, rows, positions and sequence
  // numbers as they are, all or nothing. Status::Code::kExists when the
  // store holds records of that directory and `replace` is false. SQLite
  // files need no loading (a restore copies them): kRefused.
  virtual Status LoadSnapshot(int sourceFd, const std::string& intoDir, bool replace,
                              std::vector<SnapshotEntry>& loaded) {
    (void)sourceFd, (void)intoDir, (void)replace, (void)loaded;
    return Status::Refused("keyed files are SQLite files here; copy them");
  }
};

// The default back end: one SQLite database file per keyed file.
std::unique_ptr<StorageBackend> MakeSqliteStorage();

}  // namespace recmgr
}  // namespace shiptab

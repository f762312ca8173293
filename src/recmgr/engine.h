// The record manager's engine: carries out one request at a time for any
// number of clients on the keyed files it keeps open in its storage back
// end (storage.h: SQLite files or a PostgreSQL database), and answers with
// a status. It owns the rules of the operations: currency (the current
// record of each open), key checks, data and key buffers, record locks and
// transactions. It touches only the files clients name, by absolute path.
//
// Each Open makes a handle: the file, the client that opened it, and a
// random nonce. The client's 128-byte position block holds (little-endian)
//   bytes 0-3   "RMPB"
//   bytes 4-7   handle number
//   bytes 8-11  the handle's nonce
//   bytes 12-19 position of the current record (0 when there is none)
//   byte 20     state: 0 no current record, 1 on a record, 2 on the place
//               of a record this handle deleted
//   byte 21     key number of the last keyed read
// and nothing else; every request checks it against the handle table, so a
// block that was altered, belongs to another client or to a closed file
// gets kInvalidPositionBlock. The engine also remembers, per handle, the
// index values of the current record, so that Next and Previous after a
// Delete continue from where the deleted record stood.
//
// Reads by key value: Get Equal finds the first record whose key is
// exactly the key buffer's (the key's length of it); Greater or Equal the
// first of equal keys, Less or Equal the last of them. Next and Previous
// move along the index of the request's key number from the current record
// (from its place when this handle deleted it); with the key number of the
// last read, as the programs use them, that is the index of the last read.
// A read that finds nothing answers 9 (4 for Get Equal) and leaves the
// current record where it was.
//
// Operation codes: 0 Open, 1 Close, 2 Insert, 3 Update, 4 Delete, 5 Get
// Equal, 6 Next, 7 Previous, 8 Greater, 9 Greater or Equal, 10 Less, 11
// Less or Equal, 12 First, 13 Last, 14 Create, 15 Stat, 19 Begin
// Transaction, 20 End Transaction, 21 Abort Transaction, 22 Get Position, 23
// Get Direct, 24 Step Next, 25 Stop, 26 Version, 27 Unlock, 28 Reset, 33
// Step First, 34 Step Last, 35 Step Previous; 41 Read Many, 42 Get Equal
// Many, 43 Insert Many: several records per request, each worked as the
// single-record requests it stands for (records/bulk_protocol.h,
// engine_bulk.cpp); 47 Snapshot and 48 Load (the backup's,
// records/snapshot_request.h and backup_snapshot.cpp). Keyed reads + 50
// return the key only. 16-18, 29-32 and 36-40 are refused with kOperationNotSupported;
// any other code with kInvalidOperation.
//
// Record locks: reads take a lock bias, +100 single-record lock with wait,
// +200 single-record lock without wait, +300 and +400 the same for a
// multiple-record lock. A lock belongs to the client; a record locked by
// one client is refused to every other client's locking read, Update and
// Delete with kRecordInUse (nothing changes, the current record stays). A
// handle holds at most one single-record lock: its next successful read of
// that file (with or without a lock) ends it. Multiple-record locks stay
// until Unlock (27): key number 0 ends the single-record lock, -1 the
// multiple-record lock at the 4-byte position in the data buffer, -2 every
// lock of the handle. Closing the file, Reset and the end of the client's
// connection end its locks. A locking read "with wait" that meets another's
// lock answers kRecordInUse with EngineRequest::wouldWait set: the server
// holds the request back and tries it again when others' requests have
// been served, until its time limit passes (server.h); without a server
// (the in-process transport) it answers at once. Through the PostgreSQL
// back end the locks also hold against the clients of other record
// managers on the same database.
//
// Transactions: Begin Transaction (19) starts one for the client; its
// Inserts, Updates and Deletes on any file until End Transaction (20)
// become durable together at End; Abort Transaction (21), Reset, Stop and
// the end of the client's connection undo them all. Inside the
// transaction the client's own reads see its changes. A file the
// transaction has changed belongs to it until End or Abort: every other
// client's request on that file (Close, Get Position and Unlock aside)
// answers kFileInTransaction with wouldWait set, so the server holds it
// back until the transaction ends or the time limit passes; other clients
// therefore never see part of a transaction. Files the transaction only
// reads stay open to everyone (they may change under it). Begin inside a
// transaction answers kTransactionActive, End or Abort without one
// kNoTransaction; a failed End (storage failure) undoes the transaction
// and answers kIoError.
//
// What holds across several files: with SQLite files, one file's changes
// commit as one SQLite transaction; over several files the record
// manager's own intent journal (transaction_journal.h) is written and
// synced before any file commits, so after a crash of the record manager
// or of the machine at any moment either every file holds the whole
// transaction or none holds any of it, once each file has been opened
// again (opening a file finishes an interrupted commit before anything
// else reads it). With PostgreSQL the transaction is one database
// transaction over the tables, atomic by the database.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "recmgr/storage.h"

namespace shiptab {
namespace recmgr {

// One request as the engine sees it; the buffers are the caller's.
struct EngineRequest {
  int16_t operation = 0;          // lock bias included
  int8_t keyNumber = 0;           // the low byte of the caller's key number
  uint8_t* positionBlock = nullptr;  // 128 bytes, in and out
  uint8_t* data = nullptr;        // `dataLength` bytes: offered in, answer out
  uint16_t dataLength = 0;        // in: bytes offered (and room); out: bytes returned (0 on failure)
  uint8_t* key = nullptr;         // `keyLength` bytes, in and out
  uint8_t keyLength = 0;
  std::string_view path;          // Open and Create: the file's absolute path
  bool mayWait = false;           // in: a refused "with wait" request will be tried again
  bool wouldWait = false;         // out: refused only because another client holds a lock or
                                  // a transaction on the file; worth trying again later
  uid_t peerUid = ::geteuid();    // the user asking (the server sets its peer's)
};

// The record manager's answer to a client for a storage failure: kNotFound
// "no current record", kDuplicate "duplicate key", kFull "disk full",
// kLocked "record in use", kExists "file exists", any other failure "I/O
// error"; kSuccess for a success.
int16_t AnswerFor(const Status& status);

class Engine {
 public:
  // An engine on SQLite files, or on the back end given.
  Engine();
  explicit Engine(std::unique_ptr<StorageBackend> backend);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // A new client, with no file open.
  ClientId AddClient();
  // Undoes the client's open transaction, ends its locks, closes every file
  // it opened and forgets it.
  void RemoveClient(ClientId client);

  // Carries out `request` for `client` and returns its status (0 success).
  // On any failure nothing changes: not the files, not the position block,
  // not the buffers, and the data length returned is 0.
  int16_t Execute(ClientId client, EngineRequest& request);

  // True once a Stop request has been answered.
  bool stopRequested() const { return stopRequested_; }
  // Undoes every open transaction and closes every handle of every client.
  void CloseAll();
  // Number of keyed files open.
  size_t openFileCount() const { return files_.size(); }
  // What one client holds: open handles, record locks, an open transaction.
  size_t HandleCountOf(ClientId client) const;
  size_t LockCountOf(ClientId client) const;
  bool InTransaction(ClientId client) const { return transactions_.count(client) != 0; }
  // Undoes the client's open transaction, if any (its files and locks stay).
  void AbortTransaction(ClientId client) { FinishTransaction(client, false, nullptr); }
  // Where storage failures are reported (nothing by default).
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
  StorageBackend& backend() { return *backend_; }

 private:
  struct Handle;
  struct Position;
  struct Context;
  struct Transaction;
  using LockKey = std::pair<const StoredFile*, int64_t>;

  int16_t Dispatch(Context& c);
  // Dispatch's steps: the operation code into c.op, c.keyOnly and
  // c.lockBias (kSuccess, or the status refusing it); the operations that
  // need no position block (nullopt for the others); the operations on the
  // file of the checked position block.
  int16_t DecodeOperation(Context& c);
  std::optional<int16_t> DispatchWithoutFile(Context& c);
  int16_t DispatchOnFile(Context& c);
  // Operations on several records per request (engine_bulk.cpp); `returned`
  // is the answer's data length.
  int16_t ExecuteMany(ClientId client, EngineRequest& r, int op, uint16_t& returned);
  int16_t ReadMany(ClientId client, EngineRequest& r, uint16_t& returned);
  int16_t GetEqualMany(ClientId client, EngineRequest& r, uint16_t& returned);
  int16_t InsertMany(ClientId client, EngineRequest& r, uint16_t& returned);
  // One single-record request inside a bulk one: its status (its data
  // length out as Execute gives it), and the position of the current
  // record after it.
  int16_t Single(ClientId client, EngineRequest& r, int64_t& position);
  int16_t FindHandle(Context& c);
  int16_t CheckKeyNumber(Context& c, int& key);
  // AnswerFor(status); a failure of the storage engine is logged with the file's path.
  int16_t Storage(const Status& status, const StoredFile& file);
  void ReleaseHandle(uint32_t id);
  void ForgetIfUnused(const std::string& identity);
  // Transactions.
  int16_t BeginTransaction(Context& c);
  int16_t EndTransaction(Context& c, bool commit);
  void FinishTransaction(ClientId client, bool commit, std::string* error);
  int16_t JoinTransaction(Context& c);
  // Opens a transaction for a client that has none.
  void OpenTransaction(ClientId client);
  // Locks.
  bool LockedByOther(ClientId client, const StoredFile* file, int64_t rowid) const;
  int16_t TakeLock(Context& c, int64_t rowid);
  void DropLock(Handle& handle, int64_t rowid);
  void DropLocks(Handle& handle, bool single, bool multiple);
  int16_t Unlock(Context& c);

  int16_t Open(Context& c);
  int16_t Close(Context& c);
  int16_t Create(Context& c);
  int16_t Insert(Context& c);
  int16_t Update(Context& c);
  int16_t Delete(Context& c);
  int16_t SeekByKey(Context& c);
  int16_t NextOrPrevious(Context& c, bool next);
  int16_t GetPosition(Context& c);
  int16_t GetDirect(Context& c);
  int16_t StepRecord(Context& c);
  int16_t Stat(Context& c);
  int16_t Version(Context& c);
  // Backups (backup_snapshot.cpp): operations 47 and 48 on the request's
  // data buffer, `offered` bytes in, `returned` bytes of answer out.
  struct SnapshotSession;
  int16_t Snapshot(ClientId client, EngineRequest& r, uint16_t offered, uint16_t& returned);
  int16_t ContinueSnapshot(ClientId client, EngineRequest& r, uint16_t offered, uint16_t& returned);
  Result<std::shared_ptr<StoredFile>> OpenForSnapshot(const std::string& path);
  // Ends the client's snapshot: its files thawed and let go.
  void EndSnapshot(ClientId client);
  int16_t Load(EngineRequest& r, uint16_t offered, uint16_t& returned);
  int16_t Reset(Context& c);
  int16_t Deliver(Context& c, int key, int64_t rowid, const std::string& data);
  void WriteKey(Context& c, int key, const std::string& record);
  void SetCurrent(Context& c, uint8_t state, int64_t rowid, int key);

  std::unique_ptr<StorageBackend> backend_;
  std::map<std::string, std::shared_ptr<StoredFile>> files_;  // by identity
  std::unordered_map<ClientId, std::unique_ptr<Transaction>> transactions_;
  std::unordered_map<const StoredFile*, ClientId> reservedBy_;  // files changed in a transaction
  struct LockHolder {
    ClientId client = 0;
    int count = 0;  // handles of the client holding it
  };
  std::map<LockKey, LockHolder> locks_;
  std::unordered_map<uint32_t, std::unique_ptr<Handle>> handles_;
  std::unordered_map<ClientId, size_t> handleCounts_;
  std::unordered_map<ClientId, std::shared_ptr<SnapshotSession>> snapshots_;  // backup_snapshot.cpp
  ClientId nextClient_ = 1;
  uint32_t nextHandle_ = 1;
  uint64_t nonceState_ = 0;
  bool stopRequested_ = false;
  std::function<void(const std::string&)> log_;
};

}  // namespace recmgr
}  // namespace shiptab

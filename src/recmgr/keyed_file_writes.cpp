// The changes of a keyed file: insert, update, delete and the bulk load,
// each in an SQLite transaction of its own committed before the call
// returns, or in a savepoint inside a client's transaction; and the
// client's transaction itself (begin, commit, roll back). Touches only the
// file's own database; relies on the statements keyed_file.cpp prepares.
#include <sqlite3.h>

#include "recmgr/keyed_file.h"
#include "recmgr/keyed_file_sqlite.h"

namespace shiptab {
namespace recmgr {
namespace {

// Insert, Update and Delete bind their prepared statement and pass it to Write, which brackets one
// step between Begin and Finish; InsertMany puts a whole loop between the same two. inTransaction_
// decides whether that bracket is a transaction of its own or a savepoint in the client's. Inside
// a client's transaction the changed positions also gather in touched_, from which the journal
// part is built, so that part has to be made before CommitTransaction or RollbackTransaction
// empties the list.
constexpr uint32_t kMaxPosition = 0xFFFFFFFFu;

}  // namespace

using keyed_file_sqlite::ResetGuard;

bool KeyedFile::BindColumns(sqlite3_stmt* statement, int first, const KeyColumns& columns) {
  for (size_t k = 0; k < columns.size(); ++k) {
    int index = first + static_cast<int>(k);
    // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so `columns` must outlive the
    // step and stay unchanged until the bindings are cleared.
    int code = columns[k] ? sqlite3_bind_blob(statement, index, columns[k]->data(),
                                              static_cast<int>(columns[k]->size()), SQLITE_STATIC)
                          : sqlite3_bind_null(statement, index);
    if (code != SQLITE_OK) return false;
  }
  return true;
}

Status KeyedFile::Begin() {
  if (inTransaction_) return Run(savepoint_);
  // SQLite transactions do not nest: the shared read transaction has to end before begin_ can
  // start another.
  if (Status stopped = StopReading(); !stopped.ok()) return stopped;
  return Run(begin_);
}

Status KeyedFile::Finish(Status result, bool storeSequence, uint64_t sequence) {
  // Tested before the commit, so the rollback below still removes the row: position 4294967295
  // passes, 4294967296 gives Full.
  if (result.ok() && sqlite3_last_insert_rowid(db_) > kMaxPosition) result = Status::Full("record positions used up");
  if (result.ok() && storeSequence) {
    ResetGuard guard(setSequence_);
    sqlite3_bind_int64(setSequence_, 1, static_cast<int64_t>(sequence));
    const int code = sqlite3_step(setSequence_);
    if (code != SQLITE_DONE) result = Fail(code);
  }
  if (result.ok()) result = Run(inTransaction_ ? release_ : commit_);
  if (!result.ok()) {
    // Rolling back to a savepoint undoes its changes but leaves it open, hence the release after
    // it. Outside a client's transaction SQLite may have rolled back by itself after an error,
    // which autocommit shows.
    if (inTransaction_) {
      (void)Run(rollbackTo_);
      (void)Run(release_);
    } else if (!sqlite3_get_autocommit(db_)) {
      (void)Run(rollback_);
    }
    return result;
  }
  if (storeSequence) sequence_ = sequence;
  return Status::Ok();
}

// Runs one prepared change in its own transaction (a savepoint inside a
// client's transaction), with the new sequence number when duplicate keys
// took one. Rolls back on any failure.
Status KeyedFile::Write(sqlite3_stmt* statement, uint64_t sequenceUsed) {
  if (const Status begun = Begin(); !begun.ok()) return begun;
  const int code = sqlite3_step(statement);
  Status result = code == SQLITE_DONE ? Status::Ok() : Fail(code);
  sqlite3_reset(statement);
  // An update or delete of an absent position still ends in SQLITE_DONE; only the change count
  // tells. It is asked before Finish runs statements of its own.
  if (result.ok() && sqlite3_changes(db_) == 0) result = Status::NotFound("no such record");
  return Finish(result, sequenceUsed != 0, sequenceUsed);
}

void KeyedFile::Remember(int64_t rowid) {
  if (inTransaction_) touched_.push_back(rowid);
}

Status KeyedFile::BeginTransaction() {
  if (inTransaction_) return Status::Ok();
  if (Status stopped = StopReading(); !stopped.ok()) return stopped;
  if (Status begun = Run(begin_); !begun.ok()) return begun;
  inTransaction_ = true;
  // Each successful write in the transaction moves sequence_ on, so a rollback needs the old value
  // to match the file again.
  sequenceBeforeTransaction_ = sequence_;
  touched_.clear();
  return Status::Ok();
}

Status KeyedFile::CommitTransaction(uint64_t transaction) {
  if (!inTransaction_) return Status::Ok();
  // The number is stored in the same SQLite transaction as the rows, so recovery can tell from it
  // whether the file already took the changes. Zero commits without a number. After a failure
  // inTransaction_ stays true, and the caller still has to roll back.
  if (transaction) {
    ResetGuard guard(setTransaction_);
    sqlite3_bind_int64(setTransaction_, 1, static_cast<int64_t>(transaction));
    const int code = sqlite3_step(setTransaction_);
    if (code != SQLITE_DONE) return Fail(code);
  }
  if (Status committed = Run(commit_); !committed.ok()) return committed;
  inTransaction_ = false;
  std::vector<int64_t>().swap(touched_);
  if (transaction) committedTransaction_ = transaction;
  return Status::Ok();
}

void KeyedFile::RollbackTransaction() {
  if (!inTransaction_) return;
  if (!sqlite3_get_autocommit(db_)) (void)Run(rollback_);
  inTransaction_ = false;
  sequence_ = sequenceBeforeTransaction_;
  std::vector<int64_t>().swap(touched_);
}

Status KeyedFile::InsertMany(const std::vector<std::string>& records) {
  // Rows loaded here are not remembered in touched_, so a client's journal part would lack them.
  if (inTransaction_) {
    return Status::IoError("a bulk load cannot join a transaction");
  }
  if (const Status begun = Begin(); !begun.ok()) return begun;
  Status result = Status::Ok();
  uint64_t sequence = sequence_;
  for (const std::string& record : records) {
    if (record.size() != spec_.recordLength) {
      result = Status::IoError("record of another length");
      break;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.data());
    // One number serves all keys of a record. From sequence_ 40, three records take 41, 42 and 43,
    // and Finish stores 43 once.
    KeyColumns columns = ColumnsFor(bytes, spec_.hasDuplicateKeys ? ++sequence : 0);
    // Declared after `columns` and so destroyed before it: the bindings are cleared while the
    // bytes they point to still exist.
    ResetGuard guard(insert_);
    sqlite3_bind_blob(insert_, 1, bytes, spec_.recordLength, SQLITE_STATIC);
    BindColumns(insert_, 2, columns);
    const int code = sqlite3_step(insert_);
    if (code != SQLITE_DONE) {
      result = Fail(code);
      break;
    }
  }
  return Finish(result, sequence != sequence_, sequence);
}

Status KeyedFile::Insert(const uint8_t* record, KeyColumns& columns, uint64_t sequenceUsed,
                         int64_t& rowid) {
  ResetGuard guard(insert_);
  if (sqlite3_bind_blob(insert_, 1, record, spec_.recordLength, SQLITE_STATIC) != SQLITE_OK ||
      !BindColumns(insert_, 2, columns)) {
    return Fail(sqlite3_errcode(db_));
  }
  Status result = Write(insert_, sequenceUsed);
  if (result.ok()) {
    rowid = sqlite3_last_insert_rowid(db_);
    Remember(rowid);
  }
  return result;
}

Status KeyedFile::Update(int64_t rowid, const uint8_t* record, const KeyColumns& columns,
                         uint64_t sequenceUsed) {
  ResetGuard guard(update_);
  if (sqlite3_bind_blob(update_, 1, record, spec_.recordLength, SQLITE_STATIC) != SQLITE_OK ||
      !BindColumns(update_, 2, columns) ||
      sqlite3_bind_int64(update_, static_cast<int>(columns.size()) + 2, rowid) != SQLITE_OK) {
    return Fail(sqlite3_errcode(db_));
  }
  Status result = Write(update_, sequenceUsed);
  if (result.ok()) Remember(rowid);
  return result;
}

Status KeyedFile::Delete(int64_t rowid) {
  ResetGuard guard(delete_);
  sqlite3_bind_int64(delete_, 1, rowid);
  Status result = Write(delete_, 0);
  if (result.ok()) Remember(rowid);
  return result;
}

}  // namespace recmgr
}  // namespace shiptab

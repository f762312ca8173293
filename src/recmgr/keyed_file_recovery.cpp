// Crash recovery of a keyed file's part in a transaction over several files
// (transaction_journal.h): the journal part a commit writes (the rows a
// client's transaction touched, read back from its open SQLite
// transaction), and at open the finishing of a commit a crash cut short:
// the journal or stub beside the file is read, the file's part replayed
// when the file has not taken it yet, the other files of a coordinator
// journal opened once so that they finish too, and the journal removed.
// Touches the file, its journal and stub, and the files a coordinator
// journal names; relies on the keyed file's prepared statements.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>

#include "platform/side_files.h"
#include "recmgr/confined_files.h"
#include "recmgr/keyed_file.h"
#include "recmgr/keyed_file_sqlite.h"

namespace shiptab {
namespace recmgr {

using keyed_file_sqlite::ColumnName;

const JournalPart* KeyedFile::OwnPart(const Journal& journal) const {
  for (const JournalPart& part : journal.parts) {
    if (part.uid == uid_) return &part;
  }
  return nullptr;
}

// A journal beside this file: a stub (this file took part in a transaction
// whose coordinator journal lies elsewhere) or a coordinator journal.
Status KeyedFile::Recover() {
  const std::string journalPath = path_ + kTransactionJournalSuffix;
  Result<std::optional<std::string>> bytes = ReadWholeFile(journalPath);
  if (!bytes.ok()) return Status::IoError(bytes.status().message());
  if (!*bytes) return Status::Ok();
  Result<Journal> decoded = DecodeJournal(**bytes);
  if (!decoded.ok()) {
    // Never completed: the transaction did not commit.
    ConfinedUnlink(journalPath);
    return Status::Ok();
  }
  Status recovered = decoded->coordinator ? RecoverFromCoordinator(*decoded) : RecoverFromStub(*decoded);
  if (!recovered.ok()) return Status::IoError(recovered.message());
  ConfinedUnlink(journalPath);
  return Status::Ok();
}

// The coordinator journal the stub names decides: the transaction committed
// when it is there, complete and of the same transaction.
Status KeyedFile::RecoverFromStub(const Journal& stub) {
  Result<std::optional<std::string>> coordinatorBytes = ReadWholeFile(stub.coordinatorPath);
  if (!coordinatorBytes.ok()) return coordinatorBytes.status();
  Result<Journal> coordinator = *coordinatorBytes ? DecodeJournal(**coordinatorBytes)
                                                  : Result<Journal>(Status::NotFound(stub.coordinatorPath));
  if (coordinator.ok() && coordinator->coordinator && coordinator->transaction == stub.transaction) {
    const JournalPart* part = OwnPart(*coordinator);
    if (part && committedTransaction_ < stub.transaction) {
      if (Status replayed = Replay(*part, stub.transaction); !replayed.ok()) return replayed;
    }
  }
  return Status::Ok();
}

// A complete coordinator journal: the transaction committed.
Status KeyedFile::RecoverFromCoordinator(const Journal& journal) {
  const JournalPart* own = OwnPart(journal);
  if (own && committedTransaction_ < journal.transaction) {
    if (Status replayed = Replay(*own, journal.transaction); !replayed.ok()) return replayed;
  }
  // The other files: each one still holding its stub is opened once, which
  // finishes it from this journal.
  for (const JournalPart& part : journal.parts) {
    if (part.uid == uid_ || ConfinedAccess(part.path + kTransactionJournalSuffix, F_OK) != 0) continue;
    std::unique_ptr<KeyedFile> other;
    Status result = Open(part.path, other);
    if (result.Is(Status::Code::kLocked)) {
      return Status::Locked("cannot finish the transaction in " + part.path + ": another record manager holds it");
    }
    if (result.Is(Status::Code::kIoError)) {
      return Status::IoError("cannot finish the transaction in " + part.path + ": " + result.message());
    }
  }
  return Status::Ok();
}

Status KeyedFile::Replay(const JournalPart& part, uint64_t transaction) {
  Status replayed;
  const size_t keys = spec_.keys.size();
  std::string columns, placeholders;
  for (size_t k = 0; k < keys; ++k) {
    columns += ", " + ColumnName(k);
    placeholders += ", ?" + std::to_string(k + 3);
  }
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* remove = nullptr;
  bool ok = sqlite3_prepare_v2(db_, ("INSERT OR REPLACE INTO shiptab_records(id, data" + columns +
                                     ") VALUES(?1, ?2" + placeholders + ")").c_str(),
                               -1, &put, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db_, "DELETE FROM shiptab_records WHERE id = ?1", -1, &remove, nullptr) == SQLITE_OK &&
            Begin().ok();
  for (size_t i = 0; ok && i < part.changes.size(); ++i) {
    const JournalChange& change = part.changes[i];
    sqlite3_stmt* statement = change.remove ? remove : put;
    sqlite3_bind_int64(statement, 1, change.rowid);
    if (!change.remove) {
      sqlite3_bind_blob(statement, 2, change.data.data(), static_cast<int>(change.data.size()), SQLITE_STATIC);
      KeyColumns values(keys);
      for (size_t k = 0; k < keys && k < change.columns.size(); ++k) values[k] = change.columns[k];
      ok = BindColumns(statement, 3, values) && sqlite3_step(statement) == SQLITE_DONE;
    } else {
      ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  if (ok) {
    sqlite3_bind_int64(setTransaction_, 1, static_cast<int64_t>(transaction));
    ok = sqlite3_step(setTransaction_) == SQLITE_DONE;
    sqlite3_reset(setTransaction_);
  }
  if (ok) {
    sqlite3_bind_int64(setSequence_, 1, static_cast<int64_t>(part.sequence));
    ok = sqlite3_step(setSequence_) == SQLITE_DONE;
    sqlite3_reset(setSequence_);
  }
  if (ok) ok = Run(commit_).ok();
  if (!ok) {
    replayed = Status::IoError("cannot finish the interrupted transaction: " + std::string(sqlite3_errmsg(db_)));
    if (!sqlite3_get_autocommit(db_)) (void)Run(rollback_);
  } else {
    sequence_ = part.sequence;
    committedTransaction_ = transaction;
  }
  sqlite3_finalize(put);
  sqlite3_finalize(remove);
  return replayed;
}

Status KeyedFile::JournalPartOfTransaction(JournalPart& part) {
  part = JournalPart{};
  part.path = path_;
  part.uid = uid_;
  part.sequence = sequence_;
  std::vector<int64_t> rows = touched_;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (const int64_t rowid : rows) part.changes.push_back({true, rowid, {}, {}});
  const size_t keys = spec_.keys.size();
  std::string columns;
  for (size_t k = 0; k < keys; ++k) columns += ", " + ColumnName(k);
  sqlite3_stmt* read = nullptr;
  bool ok = sqlite3_prepare_v2(db_, ("SELECT data" + columns + " FROM shiptab_records WHERE id = ?1").c_str(), -1,
                               &read, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    sqlite3_bind_int64(read, 1, rows[i]);
    const int code = sqlite3_step(read);
    if (code == SQLITE_ROW) {
      JournalChange change;
      change.rowid = rows[i];
      const auto* data = static_cast<const char*>(sqlite3_column_blob(read, 0));
      change.data.assign(data != nullptr ? data : "", static_cast<size_t>(sqlite3_column_bytes(read, 0)));
      for (size_t k = 0; k < keys; ++k) {
        const int column = static_cast<int>(k) + 1;
        if (sqlite3_column_type(read, column) == SQLITE_NULL) {
          change.columns.emplace_back(std::nullopt);
        } else {
          const auto* bytes = static_cast<const char*>(sqlite3_column_blob(read, column));
          change.columns.emplace_back(std::string(bytes != nullptr ? bytes : "",
                                                  static_cast<size_t>(sqlite3_column_bytes(read, column))));
        }
      }
      part.changes.push_back(std::move(change));
    } else if (code != SQLITE_DONE) {
      ok = false;
    }
    sqlite3_reset(read);
  }
  Status readBack = ok ? Status::Ok()
                        : Status::IoError(path_ + ": cannot read the transaction's rows back: " + sqlite3_errmsg(db_));
  sqlite3_finalize(read);
  return readBack;
}

}  // namespace recmgr
}  // namespace shiptab

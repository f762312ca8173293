// The SQLite back end: one database file per keyed file (keyed_file.h),
// identified by device and inode, and the commit of a transaction over
// several files through the journal of transaction_journal.h, in its steps:
// stubs, coordinator journal (the commit point), each file's own commit,
// the journals removed. A transaction on one file is that file's own
// SQLite transaction. Touches the keyed files it is given and their
// journals.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "platform/side_files.h"
#include "recmgr/backup_sqlite.h"
#include "recmgr/confined_files.h"
#include "recmgr/keyed_file.h"
#include "recmgr/sqlite_storage.h"
#include "recmgr/storage.h"
#include "recmgr/transaction_journal.h"

namespace shiptab {
namespace recmgr {
namespace {

void (*gCommitStepHook)(CommitStep) = nullptr;

void Reached(CommitStep step) {
  if (gCommitStepHook) gCommitStepHook(step);
}

class SqliteStorage final : public StorageBackend {
 public:
  std::string Describe() const override { return "SQLite files (one database file per keyed file)"; }

  std::string IdentityOf(const std::string& path) override {
    struct stat info{};
    if (ConfinedStat(path, info) != 0) return "";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  }

  Status Create(const std::string& path, const FileSpec& spec, bool replace) override {
    struct stat info{};
    if (ConfinedStat(path, info) == 0) {
      if (!replace) return Status::Exists("the file exists");
      if (S_ISDIR(info.st_mode)) return Status::NotFound("a directory is there");  // no place for a file
      if (KeyedFile::HeldByAnother(path)) return Status::Locked("held by another record manager");
    }
    return KeyedFile::CreateFile(path, spec);
  }

  Status Open(const std::string& path, std::shared_ptr<StoredFile>& file) override {
    std::unique_ptr<KeyedFile> opened;
    Status result = KeyedFile::Open(path, opened);
    if (result.ok()) file = std::move(opened);
    return result;
  }

  Status Join(ClientId, StoredFile& file) override {
    return static_cast<KeyedFile&>(file).BeginTransaction();
  }

  Status Commit(ClientId client, const std::vector<StoredFile*>& files) override;

  void Rollback(ClientId, const std::vector<StoredFile*>& files) override {
    for (StoredFile* file : files) static_cast<KeyedFile*>(file)->RollbackTransaction();
  }

  Result<std::vector<std::string>> KeyedFileNames(const std::string& dir) override {
    return SqliteKeyedFileNames(dir);
  }
  Result<uint64_t> FreezeFile(StoredFile& file) override { return static_cast<KeyedFile&>(file).Freeze(); }
  void ThawFile(StoredFile& file) override { static_cast<KeyedFile&>(file).Thaw(); }

 private:
  uint64_t NextTransactionNumber(const std::vector<KeyedFile*>& files) {
    uint64_t now = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    uint64_t number = std::max(now, lastTransaction_ + 1);
    for (KeyedFile* file : files) number = std::max(number, file->committedTransaction() + 1);
    lastTransaction_ = number;
    return number;
  }

  uint64_t lastTransaction_ = 0;
};

// The steps of a commit over several files, in order (Commit below).

void RollbackAll(const std::vector<KeyedFile*>& files) {
  for (KeyedFile* file : files) file->RollbackTransaction();
}

// A commit that failed before its commit point (`failure` says why): the
// stubs `written` go and every file rolls back. kIoError with its message.
Status Undo(const std::vector<KeyedFile*>& files, const std::vector<std::string>& written, const Status& failure) {
  for (const std::string& path : written) ConfinedUnlink(path);
  RollbackAll(files);
  return Status::IoError(failure.message());
}

// A stub naming the coordinator journal beside every file but the first,
// each added to `written` once it is there, and their directories synced.
Status WriteStubs(const std::vector<KeyedFile*>& files, uint64_t number, const std::string& coordinatorPath,
                  std::vector<std::string>& written) {
  std::set<std::string> directories;
  Journal stub;
  stub.transaction = number;
  stub.coordinatorPath = coordinatorPath;
  const std::string stubBytes = EncodeJournal(stub);
  for (size_t i = 1; i < files.size(); ++i) {
    std::string path = files[i]->path() + kTransactionJournalSuffix;
    if (Status durable = WriteFileDurably(path, stubBytes); !durable.ok()) return durable;
    written.push_back(path);
    directories.insert(DirectoryOfPath(path));
  }
  for (const std::string& dir : directories) {
    if (std::string error; !ConfinedSyncDirectory(dir, error)) return Status::IoError(error);
  }
  return Status::Ok();
}

// The coordinator journal: every file's part, written and synced (the
// commit point). On failure nothing of it is left.
Status WriteCoordinatorJournal(const std::vector<KeyedFile*>& files, uint64_t number,
                               const std::string& coordinatorPath, Journal& journal) {
  journal.transaction = number;
  journal.coordinator = true;
  for (KeyedFile* file : files) {
    journal.parts.emplace_back();
    if (Status part = file->JournalPartOfTransaction(journal.parts.back()); !part.ok()) return part;
  }
  if (Status durable = WriteFileDurably(coordinatorPath, EncodeJournal(journal)); !durable.ok()) {
    ConfinedUnlink(coordinatorPath);
    return durable;
  }
  if (std::string error; !ConfinedSyncDirectory(DirectoryOfPath(coordinatorPath), error)) {
    // Not known to be durable: undo, as if the commit had not begun.
    ConfinedUnlink(coordinatorPath);
    return Status::IoError(error);
  }
  return Status::Ok();
}

// After the commit point: each file's own commit. A file whose commit fails
// gets its changes again from the journal, in a transaction of their own;
// kIoError when that fails too (the journals stay, and finish the file when
// it is next opened), naming the last file that failed.
Status CommitEachFile(const std::vector<KeyedFile*>& files, const Journal& journal, uint64_t number) {
  Status committed;
  for (size_t i = 0; i < files.size(); ++i) {
    KeyedFile* file = files[i];
    Status own = file->CommitTransaction(number);
    if (own.ok()) {
      if (i == 0) Reached(CommitStep::kFirstFileCommitted);
      continue;
    }
    const std::string& reason = own.message();
    file->RollbackTransaction();
    if (Status replayed = file->ApplyJournalPart(journal.parts[i], number); !replayed.ok()) {
      committed = Status::IoError(
          file->path() + ": " + reason + "; " + replayed.message() +
          " (the transaction stays in its journal and is finished when the file is next opened)");
    }
  }
  return committed;
}

Status SqliteStorage::Commit(ClientId, const std::vector<StoredFile*>& stored) {
  std::vector<KeyedFile*> files;
  for (StoredFile* file : stored) files.push_back(static_cast<KeyedFile*>(file));
  if (files.empty()) return Status::Ok();
  if (files.size() == 1) {
    Status result = files[0]->CommitTransaction(0);
    if (!result.ok()) RollbackAll(files);
    return result.Annotate(files[0]->path());
  }

  // Several files: stubs, then the coordinator journal (the commit point),
  // then each file's own commit, then the journals go.
  const uint64_t number = NextTransactionNumber(files);
  const std::string coordinatorPath = files[0]->path() + kTransactionJournalSuffix;
  std::vector<std::string> written;
  if (Status stubs = WriteStubs(files, number, coordinatorPath, written); !stubs.ok()) {
    return Undo(files, written, stubs);
  }
  Reached(CommitStep::kStubsWritten);
  Journal journal;
  if (Status journaled = WriteCoordinatorJournal(files, number, coordinatorPath, journal); !journaled.ok()) {
    return Undo(files, written, journaled);
  }
  Reached(CommitStep::kJournalWritten);
  if (Status committed = CommitEachFile(files, journal, number); !committed.ok()) {
    return Status::IoError(committed.message());
  }
  Reached(CommitStep::kFilesCommitted);
  for (const std::string& path : written) ConfinedUnlink(path);
  Reached(CommitStep::kStubsRemoved);
  ConfinedUnlink(coordinatorPath);
  return Status::Ok();
}

}  // namespace

std::unique_ptr<StorageBackend> MakeSqliteStorage() { return std::make_unique<SqliteStorage>(); }

void SetCommitStepHookForTests(void (*hook)(CommitStep step)) { gCommitStepHook = hook; }

}  // namespace recmgr
}  // namespace shiptab

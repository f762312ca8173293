// The SQLite back end (one database file per keyed file; MakeSqliteStorage
// in storage.h) and its seam for crash tests: the steps of a commit over
// several files (transaction_journal.h) at which a test may stop the
// process.
#pragma once

namespace shiptab {
namespace recmgr {

enum class CommitStep {
  kStubsWritten,        // the stubs beside every file but the first are on disk
  kJournalWritten,      // the coordinator journal is on disk: committed from here on
  kFirstFileCommitted,  // the first file holds the transaction, the others not yet
  kFilesCommitted,      // every file holds it; the journals are still there
  kStubsRemoved,        // only the coordinator journal is left
};

// Calls `hook` at each step of every later commit over several files
// (nullptr: none). For tests that kill the process at a step.
void SetCommitStepHookForTests(void (*hook)(CommitStep step));

}  // namespace recmgr
}  // namespace shiptab

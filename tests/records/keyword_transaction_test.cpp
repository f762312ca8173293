// Transactions through the keyword layer with a real engine behind it
// (in-process transport): BeginTransaction, EndTransaction and
// AbortTransaction over two files, and their statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "support/test_seams.h"

namespace shiptab {
namespace {

namespace st = rm_status;

// Runs keyword-layer transactions over two keyed files that the fixture creates and opens in a
// fresh temporary directory for each test. Every call leaves its outcome in the shared
// RecordManagerStatus, so a check has to read it before the next call replaces it. Insert adds a
// row and Count walks a file record by record, which is how the tests see what a transaction kept
// or undid.
struct Row {
  char reference[8];
  char text[8];
};
static_assert(sizeof(Row) == 16);

Row MakeRow(const std::string& reference) {
  Row row;
  // Pads before cutting, so "A" becomes A and seven blanks, and a reference longer than 8
  // characters loses its tail; no terminating null is stored.
  std::string padded = (reference + std::string(8, ' ')).substr(0, 8);
  std::memcpy(row.reference, padded.data(), 8);
  std::memcpy(row.text, "TEXTTEXT", 8);
  return row;
}

class KeywordTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/shiptab-kwtx-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    seams_.UseRecordManager(MakeInProcessTransport());
    for (std::string* file : {&log_, &history_}) {
      BeginFileSpec(sizeof(Row), 1024, 1, 0, 0, 1, 8, 2, 0);
      CreateKeyedFile(*file);
      ASSERT_EQ(RecordManagerStatus, st::kSuccess);
      OpenKeyedFile(*file, 0, sizeof(Row), sizeof(Row));
      ASSERT_EQ(RecordManagerStatus, st::kSuccess);
    }
  }
  void TearDown() override {
    // Closes the files while the engine is still installed, and leaves the temporary directory
    // before deleting it.
    CloseAllKeyedFiles();
    seams_.Restore();
    std::filesystem::current_path(previousDir_);
    std::filesystem::remove_all(dir_);
  }

  void Insert(std::string& file, const std::string& reference) {
    Row row = MakeRow(reference);
    std::string key(8, ' ');
    InsertRecord(file, 0, row, key, sizeof row);
    ASSERT_EQ(RecordManagerStatus, st::kSuccess) << reference;
  }

  size_t Count(std::string& file) {
    size_t n = 0;
    Row row;
    std::string key(8, ' ');
    // The loop ends on any status but success; the check after it then tells a normal end of file
    // from a failed read that would give too low a count.
    for (GetByKeyword(file, 0, row, key, "", "LO"); RecordManagerStatus == st::kSuccess;
         GetByKeyword(file, 0, row, key, "", "NX")) {
      ++n;
    }
    EXPECT_EQ(RecordManagerStatus, st::kEndOfFile);
    return n;
  }

  std::string log_ = "shiptab.dat";
  std::string history_ = "upshist.dat";
  std::string dir_;
  std::filesystem::path previousDir_;
  TestSeams seams_;
};

TEST_F(KeywordTransactionTest, AbortUndoesAndEndKeepsBothFiles) {
  BeginTransaction();
  ASSERT_EQ(RecordManagerStatus, st::kSuccess);
  Insert(log_, "A");
  Insert(history_, "A");
  EXPECT_EQ(Count(history_), 1u) << "the transaction reads its own changes";
  AbortTransaction();
  ASSERT_EQ(RecordManagerStatus, st::kSuccess);
  EXPECT_EQ(Count(log_), 0u);
  EXPECT_EQ(Count(history_), 0u);

  BeginTransaction();
  for (const char* reference : {"B", "C"}) {
    Insert(log_, reference);
    Insert(history_, reference);
  }
  EndTransaction();
  ASSERT_EQ(RecordManagerStatus, st::kSuccess);
  EXPECT_EQ(Count(log_), 2u);
  EXPECT_EQ(Count(history_), 2u);
}

TEST_F(KeywordTransactionTest, StatusesOfTransactionsOutOfOrder) {
  EndTransaction();
  EXPECT_EQ(RecordManagerStatus, st::kNoTransaction);
  AbortTransaction();
  EXPECT_EQ(RecordManagerStatus, st::kNoTransaction);
  BeginTransaction();
  EXPECT_EQ(RecordManagerStatus, st::kSuccess);
  // The refused second begin leaves the first transaction open, which is why the EndTransaction
  // after it succeeds.
  BeginTransaction();
  EXPECT_EQ(RecordManagerStatus, st::kTransactionActive);
  EndTransaction();
  EXPECT_EQ(RecordManagerStatus, st::kSuccess);
}

}  // namespace
}  // namespace shiptab

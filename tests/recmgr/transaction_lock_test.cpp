// Transactions and record locks of the engine, two clients on one engine
// (in-process transports), on every back end: what a transaction's owner
// and the other clients see, what Abort and a closed connection undo, who
// may lock, update and delete a locked record and when a lock ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "recmgr/backend_fixture.h"
#include "recmgr/engine.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/test_support.h"

namespace shiptab::testing {
namespace {

using namespace small_file;

std::string RefOf(const std::string& record) {
  std::string ref = record.substr(0, 8);
  ref.erase(ref.find_last_not_of(' ') + 1);
  return ref;
}

using Refs = std::vector<std::string>;

// A client of the shared engine with one open file.
struct Desk {
  explicit Desk(const std::shared_ptr<recmgr::Engine>& engine) : transport(engine), file(transport), other(transport) {}
  int16_t Op(int16_t operation, int16_t keyNumber = 0) {
    std::string data, key;
    return file.Call(operation, data, key, keyNumber);
  }
  int16_t Begin() { return Op(19); }
  int16_t End() { return Op(20); }
  int16_t Abort() { return Op(21); }
  InProcessTransport transport;
  KeyedClient file;   // the first file
  KeyedClient other;  // a second open of the same client
};

class EngineSharingTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    std::string skip;
    auto backend = MakeTestBackend(GetParam(), skip);
    if (!backend) GTEST_SKIP() << skip;
    engine = std::make_shared<recmgr::Engine>(std::move(backend));
    a = std::make_unique<Desk>(engine);
    b = std::make_unique<Desk>(engine);
    for (const std::string& path : {first, second}) {
      ASSERT_EQ(a->file.Create(path, Spec()), st::kSuccess);
    }
    ASSERT_EQ(a->file.Open(first, kLength), st::kSuccess);
    ASSERT_EQ(b->file.Open(first, kLength), st::kSuccess);
  }

  // The references along key 0 as `client` reads them.
  static Refs Walk(KeyedClient& client, int16_t* failure = nullptr) {
    Refs refs;
    int16_t status = client.Read(12, 0);
    while (status == st::kSuccess) {
      refs.push_back(RefOf(client.record));
      status = client.Read(6, 0);
    }
    if (failure) *failure = status;
    EXPECT_TRUE(status == st::kEndOfFile || failure) << status;
    return refs;
  }

  TempDir dir;
  std::string first = dir.File("first.dat");
  std::string second = dir.File("second.dat");
  std::shared_ptr<recmgr::Engine> engine;
  std::unique_ptr<Desk> a, b;
};

TEST_P(EngineSharingTest, TransactionChangesShowToOthersOnlyAtEnd) {
  ASSERT_EQ(a->file.Insert(Rec("KEEP", 1)), st::kSuccess);
  ASSERT_EQ(a->file.Insert(Rec("GONE", 2)), st::kSuccess);
  ASSERT_EQ(a->Begin(), st::kSuccess);
  EXPECT_EQ(a->Begin(), st::kTransactionActive);
  ASSERT_EQ(a->file.Insert(Rec("NEW", 3)), st::kSuccess);
  ASSERT_EQ(a->file.Read(5, 0, Key("KEEP")), st::kSuccess);
  ASSERT_EQ(a->file.Update(Rec("KEEP", 9)), st::kSuccess);
  ASSERT_EQ(a->file.Read(5, 0, Key("GONE")), st::kSuccess);
  ASSERT_EQ(a->file.Delete(), st::kSuccess);
  // A refused change inside the transaction leaves the others.
  EXPECT_EQ(a->file.Insert(Rec("NEW", 4)), st::kDuplicateKey);
  // Its owner sees its changes ...
  EXPECT_EQ(Walk(a->file), (Refs{"KEEP", "NEW"}));
  ASSERT_EQ(a->file.Read(5, 0, Key("KEEP")), st::kSuccess);
  EXPECT_EQ(ReadLe32(a->file.record, 8), 9u);
  // ... the other client none of them: its requests on the file are refused.
  for (int16_t operation : {12, 13, 5}) {
    EXPECT_EQ(b->file.Read(operation, 0, Key("KEEP")), st::kFileInTransaction) << operation;
  }
  EXPECT_EQ(b->file.Insert(Rec("OTHER")), st::kFileInTransaction);
  // A file the transaction has not changed stays open to others.
  KeyedClient bSecond(b->transport);
  ASSERT_EQ(bSecond.Open(second, kLength), st::kSuccess);
  EXPECT_EQ(bSecond.Insert(Rec("SIDE")), st::kSuccess);

  ASSERT_EQ(a->End(), st::kSuccess);
  EXPECT_EQ(a->End(), st::kNoTransaction);
  EXPECT_EQ(Walk(b->file), (Refs{"KEEP", "NEW"}));
  ASSERT_EQ(b->file.Read(5, 0, Key("KEEP")), st::kSuccess);
  EXPECT_EQ(ReadLe32(b->file.record, 8), 9u);
  EXPECT_EQ(b->file.Insert(Rec("OTHER")), st::kSuccess) << "the file is free again";
}

TEST_P(EngineSharingTest, ARefusedChangeInsideATransactionLeavesItsOtherChanges) {
  ASSERT_EQ(a->file.Insert(Rec("A", 1)), st::kSuccess);
  ASSERT_EQ(a->file.Insert(Rec("B", 2)), st::kSuccess);
  ASSERT_EQ(a->Begin(), st::kSuccess);
  ASSERT_EQ(a->file.Insert(Rec("C", 3)), st::kSuccess);
  ASSERT_EQ(a->file.Read(5, 0, Key("A")), st::kSuccess);
  EXPECT_EQ(a->file.Update(Rec("B", 9)), st::kDuplicateKey) << "A's key changed to B's";
  ASSERT_EQ(a->file.Read(5, 0, Key("C")), st::kSuccess);
  ASSERT_EQ(a->file.Update(Rec("C", 4)), st::kSuccess);
  ASSERT_EQ(a->file.Insert(Rec("D", 5)), st::kSuccess);
  ASSERT_EQ(a->End(), st::kSuccess);
  EXPECT_EQ(Walk(b->file), (Refs{"A", "B", "C", "D"}));
  ASSERT_EQ(b->file.Read(5, 0, Key("C")), st::kSuccess);
  EXPECT_EQ(ReadLe32(b->file.record, 8), 4u);
  ASSERT_EQ(b->file.Read(5, 0, Key("A")), st::kSuccess);
  EXPECT_EQ(ReadLe32(b->file.record, 8), 1u) << "the refused update left A as it was";
}

TEST_P(EngineSharingTest, AbortAndAClosedConnectionUndoEverything) {
  ASSERT_EQ(a->file.Insert(Rec("A", 5)), st::kSuccess);
  ASSERT_EQ(a->file.Insert(Rec("B", 5)), st::kSuccess);
  ASSERT_EQ(a->other.Open(second, kLength), st::kSuccess);
  ASSERT_EQ(a->other.Insert(Rec("S1", 1)), st::kSuccess);

  struct Case {
    const char* name;
    bool closeConnection;
  };
  for (const Case& k : {Case{"abort", false}, Case{"connection closed", true}}) {
    ASSERT_EQ(a->Begin(), st::kSuccess) << k.name;
    ASSERT_EQ(a->file.Insert(Rec("C", 5)), st::kSuccess) << k.name;
    ASSERT_EQ(a->file.Read(5, 0, Key("A")), st::kSuccess) << k.name;
    ASSERT_EQ(a->file.Update(Rec("Z", 5)), st::kSuccess) << k.name;
    ASSERT_EQ(a->file.Read(5, 0, Key("B")), st::kSuccess) << k.name;
    ASSERT_EQ(a->file.Delete(), st::kSuccess) << k.name;
    ASSERT_EQ(a->other.Insert(Rec("S2", 1)), st::kSuccess) << k.name;
    ASSERT_EQ(a->other.Close(), st::kSuccess) << k.name << ": closing keeps the changes until the end";
    if (k.closeConnection) {
      a.reset();  // the client goes away
    } else {
      ASSERT_EQ(a->Abort(), st::kSuccess);
      EXPECT_EQ(a->Abort(), st::kNoTransaction);
    }
    EXPECT_EQ(Walk(b->file), (Refs{"A", "B"})) << k.name;
    // Duplicates keep their order after the undo: A before B on key 1.
    ASSERT_EQ(b->file.Read(5, 1, Le32Bytes(5)), st::kSuccess) << k.name;
    EXPECT_EQ(RefOf(b->file.record), "A") << k.name;
    KeyedClient bSecond(b->transport);
    ASSERT_EQ(bSecond.Open(second, kLength), st::kSuccess) << k.name;
    EXPECT_EQ(Walk(bSecond), (Refs{"S1"})) << k.name;
    ASSERT_EQ(bSecond.Close(), st::kSuccess);
    EXPECT_EQ(b->file.Insert(Rec("D", 5)), st::kSuccess) << k.name;
    ASSERT_EQ(b->file.Read(5, 0, Key("D")), st::kSuccess);
    ASSERT_EQ(b->file.Delete(), st::kSuccess);
    if (!a) {
      a = std::make_unique<Desk>(engine);
      ASSERT_EQ(a->file.Open(first, kLength), st::kSuccess);
    }
    ASSERT_EQ(a->other.Open(second, kLength), st::kSuccess);
  }
}

TEST_P(EngineSharingTest, OneTransactionOverTwoFilesCommitsBoth) {
  ASSERT_EQ(a->other.Open(second, kLength), st::kSuccess);
  ASSERT_EQ(a->Begin(), st::kSuccess);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(a->file.Insert(Rec("F" + std::to_string(i), static_cast<uint32_t>(i % 3))), st::kSuccess);
    ASSERT_EQ(a->other.Insert(Rec("S" + std::to_string(i), static_cast<uint32_t>(i % 3))), st::kSuccess);
  }
  ASSERT_EQ(a->End(), st::kSuccess);
  EXPECT_EQ(Walk(b->file).size(), 50u);
  KeyedClient bSecond(b->transport);
  ASSERT_EQ(bSecond.Open(second, kLength), st::kSuccess);
  EXPECT_EQ(Walk(bSecond).size(), 50u);
  // Duplicates across the transaction keep insertion order.
  ASSERT_EQ(bSecond.Read(5, 1, Le32Bytes(2)), st::kSuccess);
  EXPECT_EQ(RefOf(bSecond.record), "S2");
  for (const char* suffix : {"-txn"}) {
    EXPECT_FALSE(std::filesystem::exists(first + suffix)) << "no journal is left behind";
    EXPECT_FALSE(std::filesystem::exists(second + suffix));
  }
}

TEST_P(EngineSharingTest, LockedRecordIsRefusedToOthersLocksUpdatesAndDeletes) {
  ASSERT_EQ(a->file.Insert(Rec("X", 1)), st::kSuccess);
  ASSERT_EQ(a->file.Insert(Rec("Y", 2)), st::kSuccess);
  struct Case {
    const char* name;
    int16_t lockRead;  // how A locks X
  };
  for (const Case& k : {Case{"single, wait", 105}, Case{"single, no wait", 205}, Case{"multiple, wait", 305},
                        Case{"multiple, no wait", 405}}) {
    ASSERT_EQ(a->file.Read(k.lockRead, 0, Key("X")), st::kSuccess) << k.name;
    for (int16_t operation : {105, 205, 305, 405}) {
      EXPECT_EQ(b->file.Read(operation, 0, Key("X")), st::kRecordInUse) << k.name << ": lock " << operation;
    }
    // A read without a lock is allowed, and makes X current for B.
    ASSERT_EQ(b->file.Read(5, 0, Key("X")), st::kSuccess) << k.name;
    EXPECT_EQ(b->file.Update(Rec("X", 7)), st::kRecordInUse) << k.name;
    EXPECT_EQ(b->file.Delete(), st::kRecordInUse) << k.name;
    EXPECT_EQ(b->file.Read(6, 0), st::kSuccess) << k.name << ": B still moves on from X";
    EXPECT_EQ(RefOf(b->file.record), "Y");
    EXPECT_EQ(b->file.Read(205, 0, Key("Y")), st::kSuccess) << k.name << ": other records are free";
    // The holder itself may change it.
    ASSERT_EQ(a->file.Update(Rec("X", 1)), st::kSuccess) << k.name;
    ASSERT_EQ(a->Op(27, -2), st::kSuccess);
    ASSERT_EQ(b->Op(27, -2), st::kSuccess);
    EXPECT_EQ(b->file.Read(205, 0, Key("X")), st::kSuccess) << k.name << ": unlocked";
    ASSERT_EQ(b->Op(27, 0), st::kSuccess);
  }
  ASSERT_EQ(Walk(b->file), (Refs{"X", "Y"}));
}

TEST_P(EngineSharingTest, LocksEndAsTheirKindSays) {
  ASSERT_EQ(a->file.Insert(Rec("X", 1)), st::kSuccess);
  ASSERT_EQ(a->file.Insert(Rec("Y", 2)), st::kSuccess);
  ASSERT_EQ(a->file.Insert(Rec("Z", 3)), st::kSuccess);
  auto free = [&](const std::string& ref) {
    int16_t status = b->file.Read(205, 0, Key(ref));
    if (status == st::kSuccess) {
      EXPECT_EQ(b->Op(27, 0), st::kSuccess);
    }
    return status == st::kSuccess;
  };
  // A single-record lock ends with the holder's next read, locking or not,
  // and moves with a locking read.
  ASSERT_EQ(a->file.Read(205, 0, Key("X")), st::kSuccess);
  EXPECT_FALSE(free("X"));
  ASSERT_EQ(a->file.Read(205, 0, Key("Y")), st::kSuccess);
  EXPECT_TRUE(free("X"));
  EXPECT_FALSE(free("Y"));
  ASSERT_EQ(a->file.Read(6, 0), st::kSuccess);
  EXPECT_TRUE(free("Y"));
  // Unlock with key number 0.
  ASSERT_EQ(a->file.Read(205, 0, Key("X")), st::kSuccess);
  ASSERT_EQ(a->Op(27, 0), st::kSuccess);
  EXPECT_TRUE(free("X"));
  // Multiple-record locks stay over reads; -1 ends one of them, -2 all.
  ASSERT_EQ(a->file.Read(405, 0, Key("X")), st::kSuccess);
  uint32_t positionX = a->file.Position();
  ASSERT_EQ(a->file.Read(405, 0, Key("Y")), st::kSuccess);
  ASSERT_EQ(a->file.Read(5, 0, Key("Z")), st::kSuccess);
  EXPECT_FALSE(free("X"));
  EXPECT_FALSE(free("Y"));
  std::string position = Le32Bytes(positionX), key;
  ASSERT_EQ(a->file.Call(27, position, key, -1), st::kSuccess);
  EXPECT_TRUE(free("X"));
  EXPECT_FALSE(free("Y"));
  ASSERT_EQ(a->Op(27, -2), st::kSuccess);
  EXPECT_TRUE(free("Y"));
  // Closing the file, and the end of the connection, end every lock.
  ASSERT_EQ(a->file.Read(405, 0, Key("X")), st::kSuccess);
  ASSERT_EQ(a->file.Read(205, 0, Key("Y")), st::kSuccess);
  ASSERT_EQ(a->file.Close(), st::kSuccess);
  EXPECT_TRUE(free("X"));
  EXPECT_TRUE(free("Y"));
  ASSERT_EQ(a->file.Open(first, kLength), st::kSuccess);
  ASSERT_EQ(a->file.Read(405, 0, Key("X")), st::kSuccess);
  ASSERT_EQ(a->file.Read(205, 0, Key("Z")), st::kSuccess);
  a.reset();
  EXPECT_TRUE(free("X"));
  EXPECT_TRUE(free("Z"));
  // The lock of a Get Direct (operation 223, as a saved entry is read again).
  Desk c(engine);
  ASSERT_EQ(c.file.Open(first, kLength), st::kSuccess);
  ASSERT_EQ(c.file.Read(5, 0, Key("Z")), st::kSuccess);
  ASSERT_EQ(c.file.Direct(c.file.Position(), 0, 223), st::kSuccess);
  EXPECT_FALSE(free("Z"));
  EXPECT_EQ(b->file.Direct(c.file.Position(), 0, 223), st::kRecordInUse);
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineSharingTest, SHIPTAB_BACKENDS, BackendName);

}  // namespace
}  // namespace shiptab::testing

// The record manager's operations, through the in-process transport (the
// engine with the buffers as the keyword layer hands them over): one table
// of cases run on every back end, and what only SQLite files have.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "recmgr/backend_fixture.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/test_support.h"

namespace shiptab::testing {
namespace {

// Test record, 24 bytes: reference (11, key 0, unique), a signed 32-bit
// number (key 1, type 1, duplicates), an unsigned 32-bit number (key 2,
// type 14, duplicates), a name (5, key 3, duplicates, null when blank).
constexpr uint16_t kRecordLength = 24;

// Key positions in a specification count from 1, so position 12 is string offset 11. The four keys
// cover 11 + 4 + 4 + 5 = 24 bytes without a gap. In the flags, 1 allows duplicates, 2 lets an
// update change the key, 8 leaves blank values out of the index and 256 says that the type number
// after it counts.
std::string TestSpec() {
  return SpecBytes(kRecordLength, {{1, 11, 2, 0, 0},
                                   {12, 4, 256 | 3, 1, 0},
                                   {16, 4, 256 | 3, 14, 0},
                                   {20, 5, 8 | 3, 0, ' '}});
}

// Builds one record in the layout of TestSpec. The result must stay exactly 24 bytes, so each
// replace puts in as many bytes as it takes out: a longer reference is cut to 11 bytes and a
// shorter one keeps the blanks already there.
std::string Rec(const std::string& ref, int32_t s = 0, uint32_t u = 0, const std::string& name = "NAME") {
  std::string r(kRecordLength, ' ');
  r.replace(0, std::min<size_t>(ref.size(), 11), ref.substr(0, 11));
  // The offsets here are one less than the positions in TestSpec: 11 for key 1, 15 for key 2 and
  // 19 for key 3.
  r.replace(11, 4, Le32Bytes(static_cast<uint32_t>(s)));
  r.replace(15, 4, Le32Bytes(u));
  // An empty name becomes five blanks, which is the null value of key 3, so Rec(ref, 0, 0, "")
  // makes a record that key 3 leaves out.
  r.replace(19, 5, (name + "     ").substr(0, 5));
  return r;
}

std::string RefOf(const std::string& record) {
  std::string ref = record.substr(0, 11);
  // A reference of blanks gives npos, and npos + 1 wraps to 0, so the whole text is erased and the
  // result is empty.
  ref.erase(ref.find_last_not_of(' ') + 1);
  return ref;
}

// Makes a key buffer of exactly the length asked for, since a buffer shorter than the key is
// refused. Padded("A", 11) is an A and ten blanks; longer text is cut.
std::string Padded(const std::string& text, size_t length) { return (text + std::string(length, ' ')).substr(0, length); }

// An engine on the back end of the test's parameter (SQLite files when that
// one cannot run, the test then skipped with the reason).
std::shared_ptr<recmgr::Engine> EngineOn(Backend kind, std::string& skipReason) {
  auto backend = MakeTestBackend(kind, skipReason);
  // The transport needs an engine even when the test will be skipped, so a null back end is
  // replaced by SQLite storage. The caller tells the two apart by skipReason, not by the result.
  return std::make_shared<recmgr::Engine>(backend ? std::move(backend) : recmgr::MakeSqliteStorage());
}

// The fixture shared by the parameterized and the SQLite-only tests. It does not derive from a
// gtest class, so each of those can add the gtest base it needs.
class EngineTestBase {
 protected:
  explicit EngineTestBase(Backend kind) : transport(EngineOn(kind, skipReason)) {}

  // Creates and opens the standard file for client c. Called from SetUp, where a failed ASSERT
  // also keeps the test body from running.
  void Prepare() {
    path = dir.File("t.dat");
    ASSERT_EQ(c.Create(path, TestSpec()), st::kSuccess);
    ASSERT_EQ(c.Open(path, kRecordLength), st::kSuccess);
  }

  void InsertAll(const std::vector<std::string>& records) {
    // A failed ASSERT returns from this helper and not from the calling test; the reference in the
    // message tells which record was refused.
    for (const auto& r : records) ASSERT_EQ(c.Insert(r), st::kSuccess) << RefOf(r);
  }

  // The references along `key`, from First by Next (or Last by Previous).
  std::vector<std::string> Walk(int16_t key, bool forward = true) {
    // Walk moves the client: it starts from an end of the index whatever the current record was,
    // and it overwrites c.record and c.key. A test that needs its position afterwards has to read
    // its record again.
    std::vector<std::string> refs;
    int16_t status = c.Read(forward ? 12 : 13, key);
    while (status == st::kSuccess) {
      refs.push_back(RefOf(c.record));
      status = c.Read(forward ? 6 : 7, key);
    }
    // A walk that stops on another status fails here, so a short list cannot pass for a complete
    // one. An empty index gives end of file on the first read and an empty list.
    EXPECT_EQ(status, st::kEndOfFile);
    return refs;
  }

  using Refs = std::vector<std::string>;

  // Declared first and therefore destroyed last, so the directory object outlives the client and
  // the engine that work on files in it.
  TempDir dir;
  std::string path;
  std::string skipReason;  // made before the transport, which sets it
  InProcessTransport transport;
  KeyedClient c{transport};
};

class EngineTest : public EngineTestBase, public ::testing::TestWithParam<Backend> {
 protected:
  EngineTest() : EngineTestBase(GetParam()) {}
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so the file is not prepared on the SQLite stand-by engine,
    // and gtest then leaves out the test body.
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    Prepare();
  }
};

// What belongs to SQLite files alone: files of other kinds on disk.
class SqliteFileTest : public EngineTestBase, public ::testing::Test {
 protected:
  SqliteFileTest() : EngineTestBase(Backend::kSqlite) {}
  void SetUp() override { Prepare(); }
};

TEST_P(EngineTest, StringKeysCompareByteByByteAsBlankPaddedText) {
  InsertAll({Rec("99"), Rec("A1"), Rec("100"), Rec("10"), Rec("9")});
  // Blank (0x20) sorts before the digits and the digits before the letters, so "10" with its
  // padding comes before "100". By number, 9 would have come first.
  EXPECT_EQ(Walk(0), (Refs{"10", "100", "9", "99", "A1"}));
  EXPECT_EQ(Walk(0, false), (Refs{"A1", "99", "9", "100", "10"}));
}

// The values are picked so that a wrong comparison shows. 256 is stored as 00 01 00 00 and 1 as 01
// 00 00 00, so comparing the stored bytes from the left would put 256 before 1.
TEST_P(EngineTest, SignedAndUnsignedIntegerKeysOrderByValue) {
  // The same four bytes in both fields: key 1 reads them signed, key 2 unsigned.
  struct Case {
    const char* ref;
    uint32_t bits;
  };
  const Case cases[] = {{"ZERO", 0},          {"ONE", 1},           {"MINUS1", 0xFFFFFFFFu},
                        {"BIG", 0x7FFFFFFFu}, {"MOST_NEG", 0x80000000u}, {"B256", 256},
                        {"MINUS256", static_cast<uint32_t>(-256)}};
  for (const Case& k : cases) ASSERT_EQ(c.Insert(Rec(k.ref, static_cast<int32_t>(k.bits), k.bits)), st::kSuccess);
  // 0x80000000 is the lowest signed value and comes first here, while as an unsigned number it
  // follows 0x7FFFFFFF in the next walk. -256 is 0xFFFFFF00 and precedes -1 in both.
  EXPECT_EQ(Walk(1), (Refs{"MOST_NEG", "MINUS256", "MINUS1", "ZERO", "ONE", "B256", "BIG"}));
  EXPECT_EQ(Walk(2), (Refs{"ZERO", "ONE", "B256", "BIG", "MOST_NEG", "MINUS256", "MINUS1"}));
}

TEST_P(EngineTest, DuplicatesComeBackInInsertionOrder) {
  InsertAll({Rec("E", 5), Rec("D", 7), Rec("C", 5), Rec("A", 3), Rec("B", 5)});
  // By value this is 3, then the three fives in the order they were inserted (E, C, B), then 7.
  // Their references would sort as B, C, E, so the tie is not settled by key 0.
  EXPECT_EQ(Walk(1), (Refs{"A", "E", "C", "B", "D"}));
  EXPECT_EQ(Walk(1, false), (Refs{"D", "B", "C", "E", "A"}));
  // Equal finds the first of the duplicates, Less or Equal the last.
  ASSERT_EQ(c.Read(5, 1, Le32Bytes(5)), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "E");
  ASSERT_EQ(c.Read(11, 1, Le32Bytes(5)), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "B");
  // A record whose key changes to a duplicate goes after the others.
  ASSERT_EQ(c.Read(5, 0, Padded("A", 11)), st::kSuccess);
  // Key 1 of A goes from 3 to 5, so A leaves the front of the index and lands behind B, the last
  // of the fives.
  ASSERT_EQ(c.Update(Rec("A", 5)), st::kSuccess);
  EXPECT_EQ(Walk(1), (Refs{"E", "C", "B", "A", "D"}));
  // Rewriting a record without changing the key keeps its place.
  ASSERT_EQ(c.Read(5, 0, Padded("C", 11)), st::kSuccess);
  // Only the unsigned number changes, from 0 to 1. Key 1 is still 5, so C must stay between E and
  // B instead of moving behind A.
  ASSERT_EQ(c.Update(Rec("C", 5, 1)), st::kSuccess);
  EXPECT_EQ(Walk(1), (Refs{"E", "C", "B", "A", "D"}));
}

TEST_P(EngineTest, UniqueKeyRefusesASecondEqualValueAndLeavesTheFileUnchanged) {
  InsertAll({Rec("A", 1), Rec("B", 2)});
  // Key 0 collides, but 9, 9 and "OTHER" would fit the other three indexes. An engine that filled
  // those before finding the collision would have to take the entries out again.
  EXPECT_EQ(c.Insert(Rec("A", 9, 9, "OTHER")), st::kDuplicateKey);
  EXPECT_EQ(Walk(0), (Refs{"A", "B"}));
  EXPECT_EQ(Walk(1), (Refs{"A", "B"}));  // no trace of the refused record in another index
  ASSERT_EQ(c.Read(5, 0, Padded("A", 11)), st::kSuccess);
  EXPECT_EQ(c.record, Rec("A", 1));
  // Update onto an existing value is refused the same way.
  ASSERT_EQ(c.Read(5, 0, Padded("B", 11)), st::kSuccess);
  EXPECT_EQ(c.Update(Rec("A", 2)), st::kDuplicateKey);
  // Reading B again shows both that its old key still finds it and that the refused update left
  // its bytes alone.
  ASSERT_EQ(c.Read(5, 0, Padded("B", 11)), st::kSuccess);
  EXPECT_EQ(c.record, Rec("B", 2));
  // Two records may share a value of a key that allows duplicates.
  EXPECT_EQ(c.Insert(Rec("C", 1)), st::kSuccess);
}

TEST_P(EngineTest, NullKeyIsLeftOutOfItsIndex) {
  InsertAll({Rec("A", 0, 0, "SMITH"), Rec("B", 0, 0, ""), Rec("C", 0, 0, "JONES"), Rec("D", 0, 0, "")});
  // JONES comes before SMITH, and the two records with blank names are missing. A search for the
  // blank value itself finds nothing either.
  EXPECT_EQ(Walk(3), (Refs{"C", "A"}));
  EXPECT_EQ(c.Read(5, 3, "     "), st::kKeyNotFound);
  EXPECT_EQ(Walk(0), (Refs{"A", "B", "C", "D"}));  // still in the other indexes
  // Blanking the name takes the record out; a name puts it back.
  ASSERT_EQ(c.Read(5, 0, Padded("A", 11)), st::kSuccess);
  ASSERT_EQ(c.Update(Rec("A", 0, 0, "")), st::kSuccess);
  EXPECT_EQ(Walk(3), (Refs{"C"}));
  ASSERT_EQ(c.Read(5, 0, Padded("B", 11)), st::kSuccess);
  ASSERT_EQ(c.Update(Rec("B", 0, 0, "ADAMS")), st::kSuccess);
  EXPECT_EQ(Walk(3), (Refs{"B", "C"}));
  // Next along an index the current record is not in has nowhere to start.
  ASSERT_EQ(c.Read(5, 0, Padded("D", 11)), st::kSuccess);
  // D was read by key 0 and is a current record, but its blank name has no entry on key 3. The
  // status is therefore no current record, not end of file.
  EXPECT_EQ(c.Read(6, 3), st::kNoCurrentRecord);
}

// Runs the search operations against the keys 10, 20, 30 and 40, inserted out of order. Codes 5
// and 8 to 11 take a key value; 12 and 13 go straight to an end of the index.
TEST_P(EngineTest, KeyedReadsFindWhatTheirOperationAsks) {
  InsertAll({Rec("20"), Rec("40"), Rec("10"), Rec("30")});
  struct Case {
    const char* name;
    int16_t op;
    const char* key;
    int16_t status;
    const char* ref;
  };
  const Case cases[] = {
      {"equal present", 5, "20", st::kSuccess, "20"},
      {"equal is exact only", 5, "2", st::kKeyNotFound, ""},
      {"equal not a prefix", 5, "200", st::kKeyNotFound, ""},
      {"greater", 8, "20", st::kSuccess, "30"},
      {"greater between", 8, "25", st::kSuccess, "30"},
      {"greater past the last", 8, "40", st::kEndOfFile, ""},
      {"greater or equal present", 9, "20", st::kSuccess, "20"},
      {"greater or equal between", 9, "15", st::kSuccess, "20"},
      {"greater or equal past the last", 9, "41", st::kEndOfFile, ""},
      {"less", 10, "20", st::kSuccess, "10"},
      {"less between", 10, "25", st::kSuccess, "20"},
      {"less before the first", 10, "10", st::kEndOfFile, ""},
      {"less or equal present", 11, "30", st::kSuccess, "30"},
      {"less or equal between", 11, "35", st::kSuccess, "30"},
      {"less or equal before the first", 11, "0", st::kEndOfFile, ""},
      {"first", 12, "", st::kSuccess, "10"},
      {"last", 13, "", st::kSuccess, "40"},
  };
  for (const Case& k : cases) {
    std::string key = k.key[0] ? Padded(k.key, 11) : "";
    // Clears the record of the case before, so that a read reporting success without filling the
    // buffer cannot match by leftover data.
    c.record.clear();
    EXPECT_EQ(c.Read(k.op, 0, key), k.status) << k.name;
    if (k.status == st::kSuccess) {
      EXPECT_EQ(RefOf(c.record), k.ref) << k.name;
      EXPECT_EQ(c.key.substr(0, 11), Padded(k.ref, 11)) << k.name << ": key buffer gets the key found";
      EXPECT_EQ(c.returnedLength, kRecordLength) << k.name;
    }
  }
  // An empty file: every read is end of file.
  KeyedClient other(transport);
  ASSERT_EQ(other.Create(dir.File("empty.dat"), TestSpec()), st::kSuccess);
  ASSERT_EQ(other.Open(dir.File("empty.dat"), kRecordLength), st::kSuccess);
  EXPECT_EQ(other.Read(12, 0), st::kEndOfFile);
  EXPECT_EQ(other.Read(13, 2), st::kEndOfFile);
  // Next starts from a current record. The failed First and Last set none, so the status differs
  // from the end of file they report.
  EXPECT_EQ(other.Read(6, 0), st::kNoCurrentRecord);
}

TEST_P(EngineTest, NextAndPreviousFollowTheKeyOfTheReadAndStayPutAtTheEnds) {
  // Key 0 order A B C D; key 1 order D C B A.
  InsertAll({Rec("A", 4), Rec("B", 3), Rec("C", 2), Rec("D", 1)});
  // Value 3 belongs to B. Along key 1 the order is D (1), C (2), B (3), A (4), so Next gives A,
  // the last one.
  ASSERT_EQ(c.Read(5, 1, Le32Bytes(3)), st::kSuccess);
  ASSERT_EQ(c.Read(6, 1), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "A");
  EXPECT_EQ(ReadLe32(c.key), 4u) << "key buffer holds the key of the record read";
  // A failed Next leaves the current record: Previous gives the one before it.
  EXPECT_EQ(c.Read(6, 1), st::kEndOfFile);
  // The position is still on A after the failed Next, so Previous gives B. Had the position moved
  // past the end, Previous would have given A again.
  ASSERT_EQ(c.Read(7, 1), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "B");
  // The same at the start.
  ASSERT_EQ(c.Read(12, 0), st::kSuccess);
  EXPECT_EQ(c.Read(7, 0), st::kEndOfFile);
  ASSERT_EQ(c.Read(6, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "B");
  // Next on another key number moves along that key from the current record.
  ASSERT_EQ(c.Read(6, 1), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "A");
}

TEST_P(EngineTest, InsertedRecordBecomesCurrentAndReturnsItsKey) {
  InsertAll({Rec("A", 10), Rec("C", 30)});
  // The key number given with the insert picks the index in which the new record becomes current
  // and the key that is returned. Next along key 1 then goes from 20 to 30, record C.
  ASSERT_EQ(c.Insert(Rec("B", 20), 1), st::kSuccess);
  EXPECT_EQ(ReadLe32(c.key), 20u);
  // The client's key buffer is 30 bytes here: four for the number and 26 blanks left as they were.
  EXPECT_EQ(c.key.substr(4), std::string(26, ' ')) << "only the key's bytes are written";
  ASSERT_EQ(c.Read(6, 1), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "C");
  ASSERT_EQ(c.Insert(Rec("AA")), st::kSuccess);
  EXPECT_EQ(c.key.substr(0, 11), Padded("AA", 11));
  // Without a key number the insert works on key 0, where AA stands between A and B, so Previous
  // gives A.
  ASSERT_EQ(c.Read(7, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "A");
}

// Moves a record in several indexes with one update. The old key value must stop finding the
// record, and the new one must find it with its new bytes.
TEST_P(EngineTest, UpdateMayChangeAnyModifiableKey) {
  InsertAll({Rec("A", 1), Rec("B", 2), Rec("C", 3)});
  ASSERT_EQ(c.Read(5, 0, Padded("B", 11)), st::kSuccess);
  ASSERT_EQ(c.Update(Rec("Z", 9, 0, "NEW")), st::kSuccess);
  EXPECT_EQ(c.key.substr(0, 11), Padded("Z", 11));
  EXPECT_EQ(Walk(0), (Refs{"A", "C", "Z"}));
  EXPECT_EQ(Walk(1), (Refs{"A", "C", "Z"}));
  EXPECT_EQ(c.Read(5, 0, Padded("B", 11)), st::kKeyNotFound);
  ASSERT_EQ(c.Read(5, 0, Padded("Z", 11)), st::kSuccess);
  EXPECT_EQ(c.record, Rec("Z", 9, 0, "NEW"));
  // Next after an update goes on from the record's new place.
  ASSERT_EQ(c.Read(5, 0, Padded("A", 11)), st::kSuccess);
  ASSERT_EQ(c.Update(Rec("D", 1)), st::kSuccess);
  // The order on key 0 is now C, D, Z and the current record is D, so Next gives Z. Going on from
  // the old place of A would have given C.
  ASSERT_EQ(c.Read(6, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "Z");
}

// Each case deletes B twice. The first round checks that it is gone from the indexes, but those
// searches use up the position, so B is inserted and deleted again to test the move that directly
// follows a delete.
TEST_P(EngineTest, DeleteRemovesTheCurrentRecordAndNextGoesOnFromItsPlace) {
  EXPECT_EQ(c.Delete(), st::kNoCurrentRecord) << "just opened: no current record";
  InsertAll({Rec("A", 3), Rec("B", 2), Rec("C", 1), Rec("D", 0)});
  struct Case {
    const char* name;
    int16_t key;
    int16_t move;
    const char* expected;
  };
  // Key 0: A B C D; key 1: D C B A. Each case deletes B.
  const Case cases[] = {{"next on key 0", 0, 6, "C"},
                        {"previous on key 0", 0, 7, "A"},
                        {"next on key 1", 1, 6, "A"},
                        {"previous on key 1", 1, 7, "C"}};
  for (const Case& k : cases) {
    ASSERT_EQ(c.Read(5, k.key, k.key == 0 ? Padded("B", 11) : Le32Bytes(2)), st::kSuccess) << k.name;
    ASSERT_EQ(c.Delete(k.key), st::kSuccess) << k.name;
    EXPECT_EQ(c.Read(5, 0, Padded("B", 11)), st::kKeyNotFound) << k.name;
    EXPECT_EQ(Walk(0), (Refs{"A", "C", "D"})) << k.name;
    // Searches along the key of the case as well, so a stale entry for the value 2 in key 1 would
    // be found.
    ASSERT_EQ(c.Read(5, k.key, k.key == 0 ? Padded("B", 11) : Le32Bytes(2)), st::kKeyNotFound);
    // Delete again from a fresh read of B, then move.
    ASSERT_EQ(c.Insert(Rec("B", 2)), st::kSuccess);
    ASSERT_EQ(c.Read(5, k.key, k.key == 0 ? Padded("B", 11) : Le32Bytes(2)), st::kSuccess) << k.name;
    ASSERT_EQ(c.Delete(k.key), st::kSuccess) << k.name;
    // The two refused calls stand between the delete and the move on purpose: they must not lose
    // the place that B left.
    EXPECT_EQ(c.Update(Rec("B", 2)), st::kNoCurrentRecord) << k.name << ": nothing to update";
    EXPECT_EQ(c.Delete(), st::kNoCurrentRecord) << k.name << ": nothing to delete";
    ASSERT_EQ(c.Read(k.move, k.key), st::kSuccess) << k.name;
    EXPECT_EQ(RefOf(c.record), k.expected) << k.name;
    // Puts B back, since the next case expects the four records again.
    ASSERT_EQ(c.Insert(Rec("B", 2)), st::kSuccess);
  }
}

// A position is a four-byte number for a record, independent of the keys. Direct turns it back
// into the record and makes that record current on the key number given.
TEST_P(EngineTest, GetPositionAndGetDirectFindTheSameRecordAgain) {
  InsertAll({Rec("A", 3), Rec("B", 2), Rec("C", 1)});
  int16_t status;
  ASSERT_EQ(c.Read(5, 0, Padded("B", 11)), st::kSuccess);
  uint32_t position = c.Position(&status);
  ASSERT_EQ(status, st::kSuccess);
  EXPECT_EQ(c.returnedLength, 4);
  // Moves to A first, so that Direct has to come back to B by the position alone.
  ASSERT_EQ(c.Read(12, 0), st::kSuccess);
  // Code 23 and the same code with the lock biases 100 to 400 must give the same result.
  for (int16_t operation : {23, 123, 223, 323, 423}) {
    ASSERT_EQ(c.Direct(position, 1, operation), st::kSuccess) << operation;
    EXPECT_EQ(c.record, Rec("B", 2)) << operation;
    EXPECT_EQ(ReadLe32(c.key), 2u) << operation;
  }
  // Current on key 1 now: Next goes along it.
  ASSERT_EQ(c.Read(6, 1), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "A");
  EXPECT_EQ(c.Position(), c.Position()) << "position is stable";
  EXPECT_EQ(c.Direct(position + 1000, 0), st::kInvalidRecordPosition);
  EXPECT_EQ(c.Direct(0, 0), st::kInvalidRecordPosition);
  // Deleted record: its position no longer reads.
  ASSERT_EQ(c.Direct(position, 0), st::kSuccess);
  ASSERT_EQ(c.Delete(), st::kSuccess);
  EXPECT_EQ(c.Direct(position, 0), st::kInvalidRecordPosition);
  c.Position(&status);
  EXPECT_EQ(status, st::kNoCurrentRecord);
}

// The key number of a create tells what happens to an existing file. An open file is refused
// first, and then the same closed file is tried with -1 and with 0.
TEST_P(EngineTest, CreateWithKeyNumberZeroReplacesAndMinusOneRefuses) {
  KeyedClient other(transport);
  std::string second = dir.File("second.dat");
  ASSERT_EQ(other.Create(second, TestSpec()), st::kSuccess);
  ASSERT_EQ(other.Open(second, kRecordLength), st::kSuccess);
  ASSERT_EQ(other.Insert(Rec("KEEP")), st::kSuccess);
  EXPECT_EQ(other.Create(second, TestSpec()), st::kFileInUse) << "an open file is not replaced";
  ASSERT_EQ(other.Close(), st::kSuccess);

  EXPECT_EQ(other.Create(second, TestSpec(), -1), st::kFileExists);
  ASSERT_EQ(other.Open(second, kRecordLength), st::kSuccess);
  EXPECT_EQ(other.Read(12, 0), st::kSuccess) << "the refused create kept the records";
  ASSERT_EQ(other.Close(), st::kSuccess);

  ASSERT_EQ(other.Create(second, TestSpec(), 0), st::kSuccess);
  ASSERT_EQ(other.Open(second, kRecordLength), st::kSuccess);
  // The record KEEP was still there after the refused create, so finding none now shows that key
  // number 0 really replaced the file.
  EXPECT_EQ(other.Read(12, 0), st::kEndOfFile) << "the replaced file is empty";
  ASSERT_EQ(other.Close(), st::kSuccess);

  EXPECT_EQ(other.Create(dir.File("third.dat"), TestSpec(), -1), st::kSuccess) << "-1 creates a new file";
}

// Opening must tell a keyed file from whatever else lies at the path, and must not write to it
// while finding out.
TEST_F(SqliteFileTest, OpenRefusesMissingAndForeignFilesWithoutTouchingThem) {
  std::string text = dir.File("notes.txt");
  std::ofstream(text) << "not a keyed file\n";
  std::string empty = dir.File("empty.bin");
  // Constructing the stream creates the file with no bytes in it.
  std::ofstream(empty).flush();
  std::string foreign = dir.File("foreign.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE UPSTable(x); INSERT INTO UPSTable VALUES(1);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  auto bytes = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string foreignBefore = bytes(foreign);
  struct Case {
    const char* name;
    std::string path;
    int16_t status;
  };
  const Case cases[] = {
      {"missing file", dir.File("missing.dat"), st::kFileNotFound},
      {"missing directory", dir.File("nodir/x.dat"), st::kFileNotFound},
      {"text file", text, st::kNotKeyedFile},
      {"empty file", empty, st::kNotKeyedFile},
      {"database of another kind", foreign, st::kNotKeyedFile},
      {"directory", dir.path(), st::kNotKeyedFile},
      {"no name", "", st::kInvalidFileName},
      {"blank name", "   ", st::kInvalidFileName},
  };
  for (const Case& k : cases) {
    // A fresh client for each case has no handle from an earlier open, so the read after it shows
    // whether the failed open left one behind.
    KeyedClient other(transport);
    EXPECT_EQ(other.Open(k.path, kRecordLength), k.status) << k.name;
    EXPECT_EQ(other.Read(12, 0), st::kInvalidPositionBlock) << k.name << ": the failed open gave no handle";
  }
  EXPECT_EQ(bytes(foreign), foreignBefore);
  EXPECT_EQ(bytes(text), "not a keyed file\n");
  EXPECT_EQ(bytes(empty), "");
  // SQLite in write-ahead mode puts a file with this suffix beside the database. None may appear
  // next to a file that was refused.
  EXPECT_FALSE(std::filesystem::exists(foreign + "-wal"));
}

TEST_P(EngineTest, CreateRefusesSpecificationsItCannotKeep) {
  std::string good = TestSpec();
  std::string extra = good + "x";
  // A specification is a 16-byte file part followed by 16 bytes for each key. This drops the last
  // key while the file part still counts four.
  std::string shortKeys = good.substr(0, good.size() - 16);
  struct Case {
    const char* name;
    std::string spec;
  };
  // Each entry breaks one rule. For "key beyond the record", position 8 and length 4 reach byte 11
  // of a 10-byte record.
  const Case cases[] = {
      {"empty", ""},
      {"shorter than the file part", good.substr(0, 10)},
      {"record length 0", SpecBytes(0, {{1, 1, 0}})},
      {"no index", SpecBytes(10, {}, 0)},
      {"more indexes than key specifications", shortKeys},
      {"stray bytes after the keys", extra},
      {"key beyond the record", SpecBytes(10, {{8, 4, 0}})},
      {"key at position 0", SpecBytes(10, {{0, 4, 0}})},
      {"key of length 0", SpecBytes(10, {{1, 0, 0}})},
      {"unknown extended type", SpecBytes(10, {{1, 4, 256, 2}})},
      {"signed integer of length 3", SpecBytes(10, {{1, 3, 256, 1}})},
      {"alternate collating sequence", SpecBytes(10, {{1, 4, 32}})},
      {"unknown flag", SpecBytes(10, {{1, 4, 0x4000}})},
      {"last segment says another follows", SpecBytes(10, {{1, 4, 16}}, 1)},
  };
  for (const Case& k : cases) {
    std::string p = dir.File("bad.dat");
    EXPECT_EQ(c.Create(p, k.spec), st::kInvalidFileSpec) << k.name;
    // A refused create must leave no file, not even an empty one. The cases share one path, so a
    // leftover would also disturb those after it.
    EXPECT_FALSE(std::filesystem::exists(p)) << k.name;
  }
  // A trailing 265-byte collating sequence is accepted (and not used).
  EXPECT_EQ(c.Create(dir.File("acs.dat"), good + std::string(265, 'x')), st::kSuccess);
}

TEST_P(EngineTest, SegmentedKeyOrdersBySegmentsInTurn) {
  // Key 0: signed number, then reference; key 1: reference alone.
  std::string p = dir.File("seg.dat");
  KeyedClient s(transport);
  // Flag 16 joins the first two entries into key 0, 15 bytes long and unique as a whole. The third
  // entry is key 1, which allows duplicates, so A may occur twice with different numbers.
  ASSERT_EQ(s.Create(p, SpecBytes(kRecordLength, {{12, 4, 256 | 16 | 2, 1}, {1, 11, 2}, {1, 11, 1}})),
            st::kSuccess);
  ASSERT_EQ(s.Open(p, kRecordLength), st::kSuccess);
  for (auto r : {Rec("B", 1), Rec("A", 2), Rec("A", -1), Rec("C", 1)}) ASSERT_EQ(s.Insert(r), st::kSuccess);
  EXPECT_EQ(s.Insert(Rec("B", 1)), st::kDuplicateKey);
  std::vector<std::string> order;
  for (int16_t status = s.Read(12, 0); status == st::kSuccess; status = s.Read(6, 0)) {
    // Adds the number at offset 11 to the reference, so the two A records can be told apart: "A-1"
    // and "A2".
    order.push_back(RefOf(s.record) + std::to_string(static_cast<int32_t>(ReadLe32(s.record, 11))));
  }
  // The number decides first and the reference only between equal numbers: -1, then 1 with B
  // before C, then 2.
  EXPECT_EQ(order, (Refs{"A-1", "B1", "C1", "A2"}));
  ASSERT_EQ(s.Read(5, 0, Le32Bytes(1) + Padded("C", 11)), st::kSuccess);
  EXPECT_EQ(s.key.substr(0, 15), Le32Bytes(1) + Padded("C", 11));
  // A key of several segments has to be given whole. Four bytes cover just the number, not the 15
  // bytes of the key.
  EXPECT_EQ(s.Read(5, 0, Le32Bytes(1)), st::kKeyBufferTooShort);
}

TEST_P(EngineTest, DescendingSegmentReversesItsOrder) {
  std::string p = dir.File("desc.dat");
  KeyedClient d(transport);
  // Flag 64 turns the order round, here for a text key and for a signed number.
  ASSERT_EQ(d.Create(p, SpecBytes(kRecordLength, {{1, 11, 64}, {12, 4, 256 | 64 | 1, 1}})), st::kSuccess);
  ASSERT_EQ(d.Open(p, kRecordLength), st::kSuccess);
  for (auto r : {Rec("B", -1), Rec("A", 5), Rec("C", 0)}) ASSERT_EQ(d.Insert(r), st::kSuccess);
  for (int16_t key : {0, 1}) {
    std::vector<std::string> order;
    for (int16_t status = d.Read(12, key); status == st::kSuccess; status = d.Read(6, key)) {
      order.push_back(RefOf(d.record));
    }
    // First and Next follow the index, so they run downwards: C, B, A by text, and 5, 0, -1 by
    // number, which is A, C, B.
    EXPECT_EQ(order, key == 0 ? (Refs{"C", "B", "A"}) : (Refs{"A", "C", "B"})) << "key " << key;
  }
}

TEST_P(EngineTest, KeyWithoutModifiableFlagCannotChange) {
  std::string p = dir.File("fixed.dat");
  KeyedClient f(transport);
  ASSERT_EQ(f.Create(p, SpecBytes(kRecordLength, {{1, 11, 0}, {12, 4, 256 | 1, 1}})), st::kSuccess);
  ASSERT_EQ(f.Open(p, kRecordLength), st::kSuccess);
  ASSERT_EQ(f.Insert(Rec("A", 1)), st::kSuccess);
  // The insert made A current, so updates can follow at once. A refused update keeps it current,
  // or the second one would report no current record.
  EXPECT_EQ(f.Update(Rec("B", 1)), st::kKeyNotModifiable);
  EXPECT_EQ(f.Update(Rec("A", 2)), st::kKeyNotModifiable) << "key 1 has duplicates but no modifiable flag";
  ASSERT_EQ(f.Read(12, 0), st::kSuccess);
  EXPECT_EQ(f.record, Rec("A", 1));
  // This file has no key on the second number or the name, so they may change although both of its
  // keys are fixed.
  EXPECT_EQ(f.Update(Rec("A", 1, 77, "OTHER")), st::kSuccess) << "other bytes may change";
}

TEST_P(EngineTest, BuffersThatDoNotFitAreRefusedAndChangeNothing) {
  InsertAll({Rec("A"), Rec("B")});
  ASSERT_EQ(c.Read(12, 0), st::kSuccess);
  // One byte less than the record is refused instead of filled with a shortened record.
  EXPECT_EQ(c.Read(6, 0, "", kRecordLength - 1), st::kDataBufferTooShort);
  EXPECT_EQ(c.returnedLength, 0);
  ASSERT_EQ(c.Read(6, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "B") << "the refused read did not move";
  // A data buffer longer than the record is no error in itself; the status comes from the
  // position, since B is the last record.
  EXPECT_EQ(c.Read(6, 0, "", 200), st::kEndOfFile);
  EXPECT_EQ(c.Read(5, 0, "A"), st::kKeyBufferTooShort);
  // An insert takes exactly the record length: 20 bytes and 26 bytes are both refused.
  EXPECT_EQ(c.Insert(Rec("C").substr(0, 20)), st::kRecordLengthMismatch);
  EXPECT_EQ(c.Insert(Rec("C") + "xx"), st::kRecordLengthMismatch);
  EXPECT_EQ(c.Update(Rec("B").substr(0, 20)), st::kRecordLengthMismatch);
  EXPECT_EQ(Walk(0), (Refs{"A", "B"}));
  // A larger buffer gets the record and its length.
  ASSERT_EQ(c.Read(12, 0, "", 200), st::kSuccess);
  EXPECT_EQ(c.returnedLength, kRecordLength);
  // A short key buffer gets the first bytes of the key.
  ASSERT_EQ(c.Read(12, 0, "xyz"), st::kSuccess);
  EXPECT_EQ(c.key, "A  ");
}

// Goes through codes outside the plain reads and writes. The refused ones come first, so the walk
// after them can show that the file is unchanged.
TEST_P(EngineTest, OperationCodesBeyondTheCoreAreServedOrRefused) {
  InsertAll({Rec("A", 1), Rec("B", 2)});
  std::string data, key;
  struct Case {
    int16_t operation;
    int16_t status;
  };
  const Case refused[] = {{16, st::kOperationNotSupported}, {17, st::kOperationNotSupported},
                          {18, st::kOperationNotSupported}, {20, st::kNoTransaction},
                          {21, st::kNoTransaction},         {29, st::kOperationNotSupported}, {30, st::kOperationNotSupported},
                          {31, st::kOperationNotSupported}, {32, st::kOperationNotSupported},
                          {36, st::kOperationNotSupported}, {37, st::kOperationNotSupported},
                          {38, st::kOperationNotSupported}, {39, st::kOperationNotSupported},
                          {40, st::kOperationNotSupported}, {44, st::kInvalidOperation},
                          {49, st::kInvalidOperation},      {50, st::kInvalidOperation},
                          {102, st::kInvalidOperation},     {214, st::kInvalidOperation},
                          {500, st::kInvalidOperation},     {1023, st::kInvalidOperation},
                          {-1, st::kInvalidOperation}};
  for (const Case& k : refused) {
    // A call may change both buffers, so they are filled anew for each code.
    data.assign(kRecordLength, '\0');
    key.assign(30, ' ');
    EXPECT_EQ(c.Call(k.operation, data, key, 0), k.status) << "operation " << k.operation;
  }
  EXPECT_EQ(Walk(0), (Refs{"A", "B"})) << "refused operations changed nothing";

  // Lock biases on reads are accepted; one client never conflicts with itself.
  for (int16_t operation : {112, 212, 312, 412}) {
    EXPECT_EQ(c.Read(operation, 0), st::kSuccess) << operation;
  }
  data.clear();
  EXPECT_EQ(c.Call(27, data, key, 0), st::kSuccess) << "unlock";
  EXPECT_EQ(c.Call(27, data, key, -2), st::kSuccess) << "unlock all";

  // Key only (+50): the key comes back, no data.
  ASSERT_EQ(c.Read(62, 1), st::kSuccess);
  EXPECT_EQ(c.returnedLength, 0);
  EXPECT_EQ(ReadLe32(c.key), 1u);
  ASSERT_EQ(c.Read(56, 1), st::kSuccess);
  EXPECT_EQ(ReadLe32(c.key), 2u);

  // Steps go by position, whatever the keys say.
  ASSERT_EQ(c.Read(34, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "B");
  ASSERT_EQ(c.Read(35, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "A");
  EXPECT_EQ(c.Read(35, 0), st::kEndOfFile);
  ASSERT_EQ(c.Read(24, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "B");
  ASSERT_EQ(c.Read(233, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "A");

  // Version: 5 bytes.
  data.assign(5, '\0');
  ASSERT_EQ(c.Call(26, data, key, 0), st::kSuccess);
  EXPECT_EQ(data.size(), 5u);
  EXPECT_EQ(data[4], 'S');

  // Stat: the file specification with the number of records and of key values.
  std::string spec = TestSpec();
  // Ten bytes more than needed, so that the size check below shows the data cut to the length of
  // the specification.
  data.assign(spec.size() + 10, '\0');
  key.assign(64, ' ');
  ASSERT_EQ(c.Call(15, data, key, 0), st::kSuccess);
  ASSERT_EQ(data.size(), spec.size());
  // The record count lies at offset 6 of the file part, and the count of key values at offset 6 of
  // each 16-byte key part. With two records and a unique key 0, both are 2.
  EXPECT_EQ(ReadLe32(data, 6), 2u);
  EXPECT_EQ(data.substr(0, 6), spec.substr(0, 6));
  EXPECT_EQ(ReadLe32(data, 16 + 6), 2u);
  EXPECT_EQ(data.substr(32, 4), spec.substr(32, 4));
  data.assign(10, '\0');
  EXPECT_EQ(c.Call(15, data, key, 0), st::kDataBufferTooShort);
  // The file has keys 0 to 3, so 7 and -1 are both refused even though the key value exists.
  EXPECT_EQ(c.Read(5, 7, Padded("A", 11)), st::kInvalidKeyNumber);
  EXPECT_EQ(c.Read(5, -1, Padded("A", 11)), st::kInvalidKeyNumber);
}

// The client holds its position block between calls and passes it back each time, so the engine
// has to check it before use. Each case changes one part of a block that works.
TEST_P(EngineTest, AlteredOrForeignPositionBlocksAreRefused) {
  InsertAll({Rec("A"), Rec("B")});
  ASSERT_EQ(c.Read(12, 0), st::kSuccess);
  uint8_t good[kPositionBlockSize];
  std::memcpy(good, c.block, sizeof good);
  struct Case {
    const char* name;
    size_t offset;
    uint8_t value;
  };
  const Case cases[] = {{"magic", 0, 'X'},      {"handle", 4, 0x7F},   {"nonce", 9, 0x55},
                        {"state", 20, 7},       {"no record in state", 12, 0}};
  for (const Case& k : cases) {
    std::memcpy(c.block, good, sizeof good);
    // The record position fills 8 bytes from offset 12. It is cleared as a whole, while the state
    // byte at offset 20 still says that there is a current record.
    if (k.offset == 12) {
      std::memset(c.block + 12, 0, 8);
    } else {
      // XOR with a value other than zero is sure to change the byte, whatever it held before.
      c.block[k.offset] = static_cast<uint8_t>(c.block[k.offset] ^ k.value);
    }
    EXPECT_EQ(c.Read(6, 0), st::kInvalidPositionBlock) << k.name;
    // An insert needs no current record, yet it is refused too: the block is checked as a whole.
    EXPECT_EQ(c.Insert(Rec("C")), st::kInvalidPositionBlock) << k.name;
  }
  // A block of another client, and one of a closed file.
  InProcessTransport otherTransport(transport.sharedEngine());
  KeyedClient other(otherTransport);
  std::memcpy(other.block, good, sizeof good);
  // This client has not opened a file, so it has to be told the record length before it can read.
  other.SetRecordLength(kRecordLength);
  EXPECT_EQ(other.Read(6, 0), st::kInvalidPositionBlock) << "another client's block";
  std::memcpy(c.block, good, sizeof good);
  ASSERT_EQ(c.Close(), st::kSuccess);
  EXPECT_EQ(c.Read(12, 0), st::kInvalidPositionBlock) << "closed";
  ASSERT_EQ(c.Open(path, kRecordLength), st::kSuccess);
  EXPECT_EQ(Walk(0), (Refs{"A", "B"}));
}

// Both clients work on one file in one engine. Records show up for both at once, while each keeps
// its own current record.
TEST_P(EngineTest, TwoClientsShareAFileWithPositionsOfTheirOwn) {
  InProcessTransport secondTransport(transport.sharedEngine());
  KeyedClient b(secondTransport);
  ASSERT_EQ(b.Open(path, kRecordLength), st::kSuccess);
  ASSERT_EQ(c.Insert(Rec("A")), st::kSuccess);
  ASSERT_EQ(b.Insert(Rec("B")), st::kSuccess);
  ASSERT_EQ(c.Insert(Rec("C")), st::kSuccess);
  ASSERT_EQ(c.Read(12, 0), st::kSuccess);
  ASSERT_EQ(b.Read(13, 0), st::kSuccess);
  ASSERT_EQ(c.Read(6, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "B");
  ASSERT_EQ(b.Read(7, 0), st::kSuccess);
  EXPECT_EQ(RefOf(b.record), "B");
  // One deletes the record the other stands on; the other still moves on from its place.
  ASSERT_EQ(b.Delete(), st::kSuccess);
  // c stood on B when b deleted it. Its place in the index still counts, so Next gives C instead
  // of no current record.
  ASSERT_EQ(c.Read(6, 0), st::kSuccess);
  EXPECT_EQ(RefOf(c.record), "C");
  ASSERT_EQ(b.Close(), st::kSuccess);
  EXPECT_EQ(Walk(0), (Refs{"A", "C"})) << "closing one open leaves the other working";
}

// Arbitrary requests (codes, key numbers, lengths, blocks) never crash the
// engine; the sanitizer build checks every access.
TEST_P(EngineTest, ArbitraryRequestsNeverCrash) {
  InsertAll({Rec("A", 1), Rec("B", 2), Rec("C", 3)});
  ASSERT_EQ(c.Read(12, 0), st::kSuccess);
  uint8_t good[kPositionBlockSize];
  std::memcpy(good, c.block, sizeof good);
  // The fixed seed makes the generator give the same numbers on each run, so a failing request can
  // be repeated.
  std::mt19937 random(1234);
  std::string name = dir.File("fuzz.dat");
  for (int i = 0; i < 4000; ++i) {
    // Half of the codes come from 0 to 63, where the plain operations lie; the rest reach up to
    // 1099 and so cover the lock biases and values beyond them.
    int16_t operation = static_cast<int16_t>(random() % 2 ? random() % 64 : random() % 1100);
    if (operation == 25 || operation == 28) continue;  // stop and reset are tested elsewhere
    // Three requests in four start from a block that works, or most would end at the block check.
    // A third of those get one of their first 22 bytes overwritten.
    if (random() % 4) {
      std::memcpy(c.block, good, sizeof good);
      if (random() % 3 == 0) c.block[random() % 22] = static_cast<uint8_t>(random());
    } else {
      for (auto& byte : c.block) byte = static_cast<uint8_t>(random());
    }
    // Lengths mostly lie below 40, close to the 24-byte record, so both too short and too long
    // buffers come up often.
    std::string data(random() % 3 ? random() % 40 : random() % 400, '\0');
    // Mostly small byte values, so that the numbers read from the buffer are often small enough to
    // pass for lengths, positions or flags.
    for (auto& ch : data) ch = static_cast<char>(random() % 4 ? random() % 3 : random());
    std::string key(random() % 40, ' ');
    for (auto& ch : key) ch = static_cast<char>(random() % 3 ? 'A' + random() % 3 : random());
    // Names stay inside the test's directory.
    if (operation >= 0 && (operation % 100 == 0 || operation % 100 == 14)) key = random() % 2 ? name : "";
    // The cast to int comes before the subtraction, since unsigned arithmetic would wrap below
    // zero. The range is -3 to 6, on both sides of the keys 0 to 3.
    int16_t keyNumber = static_cast<int16_t>(static_cast<int>(random() % 10) - 3);
    int16_t status = c.Call(operation, data, key, keyNumber);
    if (status != st::kSuccess) {
      EXPECT_TRUE(data.empty()) << "failure returns no data";
    }
  }
  // The block of c may hold random bytes by now, so a new client opens the file.
  KeyedClient after(transport);
  ASSERT_EQ(after.Open(path, kRecordLength), st::kSuccess);
  int16_t status = after.Read(12, 1);
  // Random deletes may have emptied the file, so end of file is as good an answer as a record.
  EXPECT_TRUE(status == st::kSuccess || status == st::kEndOfFile) << "the engine still serves: " << status;
}

// Runs the TEST_P cases once for each back end in the list, with BackendName supplying the last
// part of the test name. The SqliteFileTest case is a TEST_F and runs once.
INSTANTIATE_TEST_SUITE_P(Backends, EngineTest, SHIPTAB_BACKENDS, BackendName);

}  // namespace
}  // namespace shiptab::testing

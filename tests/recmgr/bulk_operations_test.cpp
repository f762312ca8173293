// Read Many, Get Equal Many and Insert Many on every back end, through the
// keyword layer's calls for them (records/bulk_records.h) and an engine in
// this process: they must give what the single-record requests they stand
// for give (records, keys, positions, the current record, statuses), hold
// to another client's transaction and locks as those do, and give the same
// through the single requests where the record manager does not offer them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "recmgr/backend_fixture.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/test_support.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"

namespace shiptab::testing {
namespace {

namespace bulk = rm_bulk;

// Test record, 24 bytes: reference (11, key 0, unique), a signed number
// (key 1, duplicates), a name (key 2, duplicates, null when blank), text.
constexpr uint16_t kLength = 24;

std::string Spec() { return SpecBytes(kLength, {{1, 11, 2, 0, 0}, {12, 4, 256 | 3, 1, 0}, {16, 5, 8 | 3, 0, ' '}}); }

std::string Rec(int i, int32_t group, const std::string& name) {
  char ref[12];
  std::snprintf(ref, sizeof ref, "R%06d", i);
  std::string r = (std::string(ref) + std::string(11, ' ')).substr(0, 11);
  r += Le32Bytes(static_cast<uint32_t>(group));
  r += (name + std::string(5, ' ')).substr(0, 5);
  r += "TEXT";
  return r;
}

std::string Key0(int i) { return Rec(i, 0, "").substr(0, 11); }

struct Seen {
  std::string record, key;
  uint32_t position = 0;
  bool operator==(const Seen&) const = default;
};

// Refuses the bulk operations as a record manager without them does, and
// passes every other request on.
class WithoutBulk final : public RecordManagerTransport {
 public:
  explicit WithoutBulk(std::shared_ptr<recmgr::Engine> engine) : inner_(std::move(engine)) {}
  int16_t Call(int16_t operation, uint8_t* block, void* data, uint16_t& length, uint8_t* key, uint8_t keyLength,
               int16_t keyNumber) override {
    if (bulk::IsBulkOperation(operation)) {
      length = 0;
      return st::kInvalidOperation;
    }
    return inner_.Call(operation, block, data, length, key, keyLength, keyNumber);
  }

 private:
  InProcessTransport inner_;
};

enum class Route { kBulk, kSingleFallback };

class BulkOperationsTest : public ::testing::TestWithParam<std::tuple<Backend, Route>> {
 protected:
  void SetUp() override {
    std::string skip;
    auto backend = MakeTestBackend(std::get<0>(GetParam()), skip);
    if (!backend) GTEST_SKIP() << skip;
    engine = std::make_shared<recmgr::Engine>(std::move(backend));
    previousDir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ResetKeywordLayerForTests();
    if (std::get<1>(GetParam()) == Route::kBulk) {
      previous = SetRecordManagerTransport(std::make_unique<InProcessTransport>(engine));
    } else {
      previous = SetRecordManagerTransport(std::make_unique<WithoutBulk>(engine));
    }
    other = std::make_unique<InProcessTransport>(engine);
    b = std::make_unique<KeyedClient>(*other);
    ASSERT_EQ(b->Create(dir.File("t.dat"), Spec()), st::kSuccess);
    OpenKeyedFile(file, 0, kLength, kLength);
    ASSERT_EQ(RecordManagerStatus, st::kSuccess);
    ASSERT_EQ(b->Open(dir.File("t.dat"), kLength), st::kSuccess);
  }
  void TearDown() override {
    if (!engine) return;
    CloseAllKeyedFiles();
    SetRecordManagerTransport(std::move(previous));
    ResetKeywordLayerForTests();
    std::filesystem::current_path(previousDir);
  }

  // Records 0..count-1 in a shuffled order, in groups of 7 with every
  // fifth name blank (left out of key 2).
  void Fill(int count) {
    std::string key(11, ' ');
    BeginTransaction();
    for (int n = 0; n < count; ++n) {
      int i = (n * 7919) % count;
      std::string record = Rec(i, i % 7 - 3, i % 5 == 0 ? "" : "N" + std::to_string(i % 11));
      InsertRecord(file, 0, record.data(), key, kLength);
      ASSERT_EQ(RecordManagerStatus, st::kSuccess);
    }
    EndTransaction();
  }

  // The walk by single requests: `first` (an operation code, 23 for Get
  // Direct of `position`), then Get Next to the end.
  std::vector<Seen> SingleWalk(int16_t key, int16_t first, const std::string& from, uint32_t position = 0) {
    std::vector<Seen> seen;
    std::string record(kLength, '\0'), keyBuffer = from;
    if (first == 23) {
      std::memcpy(record.data(), Le32Bytes(position).data(), 4);
      GetDirect(file, key, record.data(), keyBuffer, "");
    } else {
      KeyedOperation(first, record.data(), file, keyBuffer, key);
    }
    while (RecordManagerStatus == st::kSuccess) {
      std::string at(4, '\0');
      GetPosition(file, at);
      seen.push_back({record, keyBuffer, ReadLe32(at)});
      GetByKeyword(file, key, record.data(), keyBuffer, "", "NX");
    }
    EXPECT_EQ(RecordManagerStatus, st::kEndOfFile);
    return seen;
  }

  std::vector<Seen> BulkWalk(int16_t key, bulk::Start start, std::string& keyBuffer, uint32_t position = 0) {
    std::vector<Seen> seen;
    ForEachRecord(file, key, start, keyBuffer, kLength, [&](std::string_view record, std::string_view k) {
      seen.push_back({std::string(record), std::string(k), 0});
      return true;
    }, position);
    return seen;
  }

  TempDir dir;
  std::shared_ptr<recmgr::Engine> engine;
  std::unique_ptr<RecordManagerTransport> previous;
  std::unique_ptr<InProcessTransport> other;
  std::unique_ptr<KeyedClient> b;  // a second client with the file open
  std::filesystem::path previousDir;
  std::string file = "T.DAT";
};

TEST_P(BulkOperationsTest, ReadManyWalksAsGetNextFromEveryStart) {
  Fill(2500);  // more than one request holds
  std::string at(4, '\0'), found(kLength, '\0'), key = Key0(1234);
  GetByKeyword(file, 0, found.data(), key, "", "EQ");
  ASSERT_EQ(RecordManagerStatus, st::kSuccess);
  GetPosition(file, at);
  const uint32_t position1234 = ReadLe32(at);
  struct Case {
    const char* name;
    int16_t key;
    bulk::Start start;
    int16_t firstOperation;
    std::string from;
  };
  const Case cases[] = {
      {"first on key 0", 0, bulk::kFirst, 12, std::string(11, ' ')},
      {"greater or equal", 0, bulk::kGreaterOrEqual, 9, Key0(1000)},
      {"greater", 0, bulk::kGreater, 8, Key0(1000)},
      {"at a position", 0, bulk::kAtPosition, 23, std::string(11, ' ')},
      {"duplicates of key 1", 1, bulk::kFirst, 12, std::string(4, ' ')},
      {"null keys left out of key 2", 2, bulk::kFirst, 12, std::string(5, ' ')},
  };
  for (const Case& k : cases) {
    std::vector<Seen> single = SingleWalk(k.key, k.firstOperation, k.from, position1234);
    std::string keyBuffer = k.from;
    std::vector<Seen> many = BulkWalk(k.key, k.start, keyBuffer, position1234);
    EXPECT_EQ(RecordManagerStatus, st::kEndOfFile) << k.name;
    ASSERT_EQ(many.size(), single.size()) << k.name;
    for (Seen& s : single) s.position = 0;
    EXPECT_TRUE(many == single) << k.name;
    // The last record read is current: Previous gives the one before it.
    ASSERT_FALSE(single.empty()) << k.name;
    EXPECT_EQ(keyBuffer, single.back().key) << k.name;
    std::string record(kLength, '\0');
    GetByKeyword(file, k.key, record.data(), keyBuffer, "", "PV");
    ASSERT_EQ(RecordManagerStatus, st::kSuccess) << k.name;
    EXPECT_EQ(record, single[single.size() - 2].record) << k.name;
  }
  EXPECT_EQ(SingleWalk(2, 12, std::string(5, ' ')).size(), 2000u);
}

TEST_P(BulkOperationsTest, ReadManyGoesOnFromADeletedRecordAndAfterAStoppedVisit) {
  Fill(50);
  std::string record(kLength, '\0'), key = Key0(20);
  GetByKeyword(file, 0, record.data(), key, "", "EQ");
  DeleteRecord(file, 0);
  ASSERT_EQ(RecordManagerStatus, st::kSuccess);
  std::vector<Seen> rest = BulkWalk(0, bulk::kAfterCurrent, key);
  ASSERT_EQ(rest.size(), 29u);
  EXPECT_EQ(rest.front().key, Key0(21));
  // A visit that stops the walk: status 0, and nothing more visited.
  int visited = 0;
  key.assign(11, ' ');
  ForEachRecord(file, 0, bulk::kFirst, key, kLength, [&](std::string_view, std::string_view) { return ++visited < 3; });
  EXPECT_EQ(RecordManagerStatus, st::kSuccess);
  EXPECT_EQ(visited, 3);
  // An empty file: the first read's status.
  GetByKeyword(file, 0, record.data(), key, "", "LO");
  while (RecordManagerStatus == st::kSuccess) {
    DeleteRecord(file, 0);
    GetByKeyword(file, 0, record.data(), key, "", "LO");
  }
  EXPECT_TRUE(BulkWalk(0, bulk::kFirst, key).empty());
  EXPECT_EQ(RecordManagerStatus, st::kEndOfFile);
}

TEST_P(BulkOperationsTest, GetEqualManyAnswersEachKeyAsGetEqual) {
  Fill(3000);
  std::vector<std::string> keys;
  for (int i = -5; i < 3100; i += 3) keys.push_back(Key0(i < 0 ? 9000000 - i : i));  // some have no record
  for (bool keysOnly : {false, true}) {
    std::vector<FoundRecord> found = GetEqualRecords(file, 0, keys, keysOnly, kLength);
    ASSERT_EQ(RecordManagerStatus, st::kSuccess);
    ASSERT_EQ(found.size(), keys.size());
    for (size_t n = 0; n < keys.size(); ++n) {
      std::string record(kLength, '\0'), key = keys[n];
      GetByKeyword(file, 0, record.data(), key, "", "EQ");
      ASSERT_EQ(found[n].status, RecordManagerStatus) << keys[n];
      if (RecordManagerStatus != st::kSuccess) {
        EXPECT_EQ(found[n].position, 0u);
        continue;
      }
      std::string at(4, '\0');
      GetPosition(file, at);
      EXPECT_EQ(found[n].position, ReadLe32(at)) << keys[n];
      EXPECT_EQ(found[n].record, keysOnly ? "" : record) << keys[n];
    }
  }
  // Duplicates: the first of them.
  std::vector<FoundRecord> group = GetEqualRecords(file, 1, {Le32Bytes(static_cast<uint32_t>(-3))}, false, kLength);
  ASSERT_EQ(group.size(), 1u);
  std::string key(4, ' ');
  std::vector<Seen> walk = SingleWalk(1, 12, key);
  EXPECT_EQ(group[0].record, walk.front().record);
}

TEST_P(BulkOperationsTest, InsertManyAnswersPerRecordAndCommitsWithTheTransactionItIsIn) {
  // Durable one by one without the bulk operation: fewer records then.
  const int count = std::get<1>(GetParam()) == Route::kBulk ? 3000 : 200;
  const size_t duplicate = count - 100;  // in the second request of the bulk route
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) records.push_back(Rec(i, i % 3, "X"));
  records[duplicate] = records[17];
  std::string key(11, ' ');
  std::vector<FoundRecord> answers = InsertRecords(file, 0, records, key);
  ASSERT_EQ(RecordManagerStatus, st::kSuccess);
  ASSERT_EQ(answers.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(answers[i].status, i == duplicate ? st::kDuplicateKey : st::kSuccess) << i;
    if (i == duplicate) continue;
    // The position is the one Get Direct reads the record by.
    ASSERT_EQ(b->Direct(answers[i].position, 0), st::kSuccess) << i;
    EXPECT_EQ(b->record, records[i]) << i;
  }
  EXPECT_EQ(key, Key0(count - 1)) << "the last record inserted is current";

  // Inside the caller's transaction: undone with it; the other client is
  // held off the file meanwhile, for the bulk requests as for the others.
  BeginTransaction();
  std::vector<std::string> more{Rec(6000, 0, "Y"), Rec(6001, 0, "Y")};
  answers = InsertRecords(file, 0, more, key);
  ASSERT_EQ(RecordManagerStatus, st::kSuccess);
  EXPECT_EQ(b->Read(5, 0, Key0(6000)), st::kFileInTransaction);
  AbortTransaction();
  EXPECT_EQ(b->Read(5, 0, Key0(6000)), st::kKeyNotFound);
  EXPECT_EQ(b->Read(5, 0, Key0(count - 1)), st::kSuccess);
}

TEST_P(BulkOperationsTest, AnotherClientsTransactionAndLocksHoldAsForSingleRequests) {
  Fill(30);
  // B's transaction has changed the file: every bulk request of ours is refused.
  std::string data, k;
  ASSERT_EQ(b->Call(19, data, k, 0), st::kSuccess);
  ASSERT_EQ(b->Insert(Rec(100, 0, "B")), st::kSuccess);
  std::string key(11, ' ');
  EXPECT_TRUE(BulkWalk(0, bulk::kFirst, key).empty());
  EXPECT_EQ(RecordManagerStatus, st::kFileInTransaction);
  EXPECT_TRUE(GetEqualRecords(file, 0, {Key0(1)}, false, kLength).empty());
  EXPECT_EQ(RecordManagerStatus, st::kFileInTransaction);
  EXPECT_TRUE(InsertRecords(file, 0, {Rec(200, 0, "A")}, key).empty());
  EXPECT_EQ(RecordManagerStatus, st::kFileInTransaction);
  ASSERT_EQ(b->Call(20, data, k, 0), st::kSuccess);

  // A record B holds locked is read by a walk without a lock; our walk
  // ends our own single-record lock, as any read without a lock does.
  ASSERT_EQ(b->Read(105, 0, Key0(5)), st::kSuccess);
  EXPECT_EQ(BulkWalk(0, bulk::kFirst, key = std::string(11, ' ')).size(), 31u);
  ASSERT_EQ(b->Read(5, 0, Key0(6)), st::kSuccess);  // B's lock ends
  std::string record(kLength, '\0');
  key = Key0(7);
  GetByKeyword(file, 0, record.data(), key, "WAIT", "EQ");
  ASSERT_EQ(RecordManagerStatus, st::kSuccess);
  EXPECT_EQ(b->Read(205, 0, Key0(7)), st::kRecordInUse);
  GetEqualRecords(file, 0, {Key0(9)}, false, kLength);
  EXPECT_EQ(b->Read(205, 0, Key0(7)), st::kSuccess) << "the lookup ended our lock";
}

// Raw requests to the engine, of the bulk route only.
class BulkRequestsTest : public BulkOperationsTest {};

TEST_P(BulkRequestsTest, LockingAndMalformedBulkRequestsAreRefused) {
  Fill(10);
  struct Case {
    const char* name;
    int16_t operation;
    std::string data;
    int16_t status;
  };
  std::string readMany(8, '\0');
  readMany[0] = 10;
  std::string badStart = readMany;
  badStart[2] = 9;
  std::string insertShort("\x02\x00\x18\x00", 4);  // two records announced, none there
  std::string equalTooMany("\xFF\x00\x00\x00", 4);  // 255 keys announced, none there
  const Case cases[] = {
      {"a lock bias", 100 + bulk::kReadMany, readMany, st::kInvalidOperation},
      {"a key-only bias", 50 + bulk::kReadMany, readMany, st::kInvalidOperation},
      {"an unknown start", bulk::kReadMany, badStart, st::kInvalidOperation},
      {"no room", bulk::kReadMany, std::string(3, '\0'), st::kDataBufferTooShort},
      {"records missing", bulk::kInsertMany, insertShort, st::kRecordLengthMismatch},
      {"keys missing", bulk::kGetEqualMany, equalTooMany, st::kDataBufferTooShort},
  };
  for (const Case& c : cases) {
    std::string data = c.data, key(11, ' ');
    EXPECT_EQ(b->Call(c.operation, data, key, 0), c.status) << c.name;
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Backend, Route>>& info) {
  return std::string(std::get<0>(info.param) == Backend::kSqlite ? "Sqlite" : "Postgres") +
         (std::get<1>(info.param) == Route::kBulk ? "Bulk" : "SingleRequests");
}

INSTANTIATE_TEST_SUITE_P(Backends, BulkOperationsTest,
                         ::testing::Combine(SHIPTAB_BACKENDS, ::testing::Values(Route::kBulk, Route::kSingleFallback)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Backends, BulkRequestsTest, ::testing::Combine(SHIPTAB_BACKENDS, ::testing::Values(Route::kBulk)),
                         CaseName);

}  // namespace
}  // namespace shiptab::testing

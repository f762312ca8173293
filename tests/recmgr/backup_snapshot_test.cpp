// The record manager's Snapshot: it waits while another client's
// transaction holds changes and then holds all of it, and it writes only
// into a new, empty folder of the asking user that nobody else may write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>
#include <fstream>

#include "recmgr/backup_snapshot.h"
#include "recmgr/engine.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/test_support.h"
#include "records/snapshot_request.h"

namespace shiptab::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kLength = 20;

std::string Spec() { return SpecBytes(kLength, {{1, 8, 2, 0, 0}}); }

// The base of 10000000 keeps the number eight digits wide, so it exactly fills the eight-byte key:
// Record(1) is "10000001" followed by 12 blanks.
std::string Record(int n) {
  std::string r(kLength, ' ');
  std::string digits = std::to_string(10000000 + n);
  r.replace(0, digits.size(), digits);
  return r;
}

// Reads a copied file with SQLite directly rather than through the engine. The result stays -1
// when the open, the prepare or the step fails, so an unreadable copy cannot pass for an empty
// one, which gives 0.
int64_t Rows(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM shiptab_records", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    n = sqlite3_column_int64(s, 0);
  }
  // The statement goes before the connection, since sqlite3_close refuses to close while a
  // statement is unfinalized. Both calls accept null, so a failed open or prepare needs no path of
  // its own.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

// Each test starts with two empty files in the data folder, of which client_ has only a.dat open;
// b.dat is there to show that a snapshot takes the folder's files and not just the open ones.
class SnapshotTest : public ::testing::Test {
 protected:
  SnapshotTest() : engine_(std::make_shared<recmgr::Engine>()), transport_(engine_), client_(transport_) {
    fs::create_directory(data());
    EXPECT_EQ(client_.Create(data() + "/a.dat", Spec()), st::kSuccess);
    EXPECT_EQ(client_.Create(data() + "/b.dat", Spec()), st::kSuccess);
    EXPECT_EQ(client_.Open(data() + "/a.dat", kLength), st::kSuccess);
  }

  // Snapshot of the data folder into `into` for user `uid`, as client `client`.
  int16_t Snapshot(recmgr::ClientId client, const std::string& into, uid_t uid, bool* wouldWait = nullptr) {
    SnapshotRequest request{data(), into, {}, false};
    std::string text = EncodeSnapshotRequest(request).value();
    // The buffer is passed as kSnapshotBufferSize bytes and also receives the answer, so the
    // string must really be that long.
    text.resize(kSnapshotBufferSize, '\0');
    uint8_t block[kPositionBlockSize] = {};
    recmgr::EngineRequest r;
    r.operation = kSnapshotOperation;
    r.positionBlock = block;
    r.data = reinterpret_cast<uint8_t*>(text.data());
    r.dataLength = kSnapshotBufferSize;
    r.peerUid = uid;
    int16_t status = engine_->Execute(client, r);
    // Taken before the loop below, which uses the same request again and could change the flag.
    if (wouldWait) *wouldWait = r.wouldWait;
    // The frozen files, copied part by part.
    while (status == st::kSuccess && text.substr(0, r.dataLength).find("more 1") != std::string::npos) {
      // An answer containing "more 1" asks for another round. Each round sends a request without
      // paths and with the last flag set, and points r.data at the new text, because the
      // assignment may have moved the string's storage. The loop ends at the first other status or
      // at an answer without that mark.
      text = EncodeSnapshotRequest(SnapshotRequest{"", "", {}, false, true}).value();
      text.resize(kSnapshotBufferSize, '\0');
      r.data = reinterpret_cast<uint8_t*>(text.data());
      r.dataLength = kSnapshotBufferSize;
      status = engine_->Execute(client, r);
    }
    return status;
  }

  std::string data() const { return dir_.path() + "/data"; }

  TempDir dir_;
  // Members are initialized in the order declared: the transport takes the engine and the client
  // takes the transport, so this order must stay.
  std::shared_ptr<recmgr::Engine> engine_;
  InProcessTransport transport_;
  KeyedClient client_;
};

TEST_F(SnapshotTest, WaitsWhileATransactionHoldsChangesAndThenHoldsAllOfIt) {
  // This record is inserted before the transaction opens and three more inside it, so a complete
  // copy has 1 + 3 = 4 rows.
  ASSERT_EQ(client_.Insert(Record(1)), st::kSuccess);
  std::string none, key(8, ' ');
  ASSERT_EQ(client_.Call(19, none, key, 0), st::kSuccess);
  for (int i = 2; i <= 4; ++i) ASSERT_EQ(client_.Insert(Record(i)), st::kSuccess);

  const recmgr::ClientId other = engine_->AddClient();
  const std::string into = dir_.path() + "/snap";
  fs::create_directory(into);
  bool wouldWait = false;
  EXPECT_EQ(Snapshot(other, into, geteuid(), &wouldWait), st::kFileInTransaction);
  EXPECT_TRUE(wouldWait) << "the server is to try it again once the transaction ends";
  // The refused attempt must leave nothing behind, also because the second attempt names the same
  // folder and a destination has to be empty.
  EXPECT_TRUE(fs::is_empty(into));

  ASSERT_EQ(client_.Call(20, none, key, 0), st::kSuccess);
  ASSERT_EQ(Snapshot(other, into, geteuid()), st::kSuccess);
  EXPECT_EQ(Rows(into + "/a.dat"), 4);
  EXPECT_EQ(Rows(into + "/b.dat"), 0) << "a file nobody had open is in the snapshot too";
  EXPECT_EQ(client_.Insert(Record(5)), st::kSuccess) << "the file stays usable";
  engine_->RemoveClient(other);
}

TEST_F(SnapshotTest, WritesOnlyIntoANewFolderOfTheAskingUserThatOthersCannotWrite) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& base)> make;  // the destination to name
    // The user the request is made for. The folders belong to the user running the test, so
    // geteuid() + 1 makes one foreign without a second account.
    uid_t uid;
  };
  const std::vector<Case> cases = {
      {"a folder of another user", [](const std::string& b) { fs::create_directory(b + "/x"); return b + "/x"; },
       geteuid() + 1},
      {"a folder everybody may write",
       [](const std::string& b) {
         fs::create_directory(b + "/x");
         // The mode is set separately because the umask would take bits away from a mode given at
         // creation.
         chmod((b + "/x").c_str(), 0777);
         return b + "/x";
       },
       geteuid()},
      {"a folder that is not empty",
       [](const std::string& b) {
         fs::create_directory(b + "/x");
         std::ofstream(b + "/x/old");
         return b + "/x";
       },
       geteuid()},
      {"a symbolic link to a folder",
       [](const std::string& b) {
         fs::create_directory(b + "/x");
         fs::create_directory_symlink(b + "/x", b + "/link");
         return b + "/link";
       },
       geteuid()},
      {"a relative path", [](const std::string&) { return std::string("x"); }, geteuid()},
  };
  const recmgr::ClientId other = engine_->AddClient();
  for (const Case& c : cases) {
    const std::string base = dir_.path() + "/case";
    // The cases reuse the names x and link, so each starts from an empty base.
    fs::remove_all(base);
    fs::create_directory(base);
    const std::string into = c.make(base);
    // Counted after the case has set up its folder, so its own entries do not look like output:
    // the folder that is not empty counts 2, x and x/old. The iterator does not follow the link,
    // so that case also counts 2.
    const auto before = std::distance(fs::recursive_directory_iterator(base), fs::recursive_directory_iterator());
    if (into[0] == '/') {
      EXPECT_EQ(Snapshot(other, into, c.uid), st::kInvalidFileName) << c.name;
    } else {
      // A relative path is already refused when the request is encoded, so there is no text to
      // send, and the Snapshot helper would fail on taking its value.
      SnapshotRequest request{data(), into, {}, false};
      EXPECT_FALSE(EncodeSnapshotRequest(request).ok()) << c.name;
    }
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(base), fs::recursive_directory_iterator()), before)
        << c.name << ": something was written";
  }
  engine_->RemoveClient(other);
}

// The asking user owns the destination and may swap a copy just written for
// a FIFO: the one record manager of every desk must not wait on it.
TEST_F(SnapshotTest, ACopySwappedForAFifoIsRefusedWithoutWaiting) {
  const std::string into = dir_.path() + "/into";
  fs::create_directory(into);
  ASSERT_EQ(mkfifo((into + "/a.dat").c_str(), 0600), 0);
  const int dirFd = open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  std::promise<bool> synced;
  std::future<bool> answer = synced.get_future();
  // The call runs in its own thread so that the test can stop waiting after five seconds and
  // report a failure instead of hanging.
  std::thread server([&] { synced.set_value(recmgr::SyncWrittenFile(dirFd, "a.dat", 0600).ok()); });
  const bool waited = answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
  // Opening the write end releases a reader blocked on the FIFO; without it the join below would
  // never return.
  if (waited) close(open((into + "/a.dat").c_str(), O_WRONLY));  // let it go on, to end the test
  // Joined before dirFd is closed, since the thread uses that descriptor and the promise by
  // reference.
  server.join();
  close(dirFd);
  EXPECT_FALSE(waited) << "the record manager waited on the FIFO";
  EXPECT_FALSE(answer.get());
}

}  // namespace
}  // namespace shiptab::testing

// RecordManagerCall and its transports: status 20 without a record manager
// and after it went away, connecting again, file names resolved on the
// client's side, and where the socket lives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "recmgr/in_process_transport.h"
#include "recmgr/test_support.h"
#include "records/record_manager_protocol.h"
#include "records/socket_path.h"
#include "support/test_seams.h"

namespace shiptab::testing {
namespace {

// Installs a transport for the test and puts the previous one back.
class CallTest : public ::testing::Test {
 protected:
  void SetUp() override { seams_.UseTransport(MakeSocketTransport()); }
  void TearDown() override { seams_.Restore(); }

  // A Version request (26) through RecordManagerCall.
  int16_t Version() {
    // The length matches the 5-byte buffer, and status starts at -1, so a call that set no status
    // could not pass for a success.
    uint16_t length = 5;
    char data[5] = {};
    int16_t status = -1;
    RecordManagerCall(26, status, block, data, length, nullptr, 0, 0);
    return status;
  }

  TempDir dir;
  // Members are built in this order and before SetUp runs, so the directory exists and the
  // variable already names this socket when the transport is made.
  std::string socketPath = dir.File("r.sock");
  ScopedEnv socketEnv{"SHIPTAB_RECMGR_SOCKET", socketPath};
  uint8_t block[kPositionBlockSize] = {};

 private:
  TestSeams seams_;
};

TEST_F(CallTest, WithoutARecordManagerTheStatusIs20AndNothingChanges) {
  std::memset(block, 'b', sizeof block);
  char data[8] = {'d', 'd', 'd', 'd', 'd', 'd', 'd', 'd'};
  uint16_t length = sizeof data;
  char key[6] = {'k', 'k', 'k', 'k', 'k', 'k'};
  int16_t status = -1;
  // Each operation must fail the same way, and one set of buffers serves them all, so a byte
  // changed by any of the four shows in the checks after the loop.
  for (int16_t operation : {0, 5, 12, 25}) {
    RecordManagerCall(operation, status, block, data, length, reinterpret_cast<uint8_t*>(key), sizeof key, 0);
    EXPECT_EQ(status, st::kNotLoaded) << operation;
  }
  EXPECT_EQ(length, sizeof data);
  EXPECT_EQ(std::string(data, sizeof data), "dddddddd");
  EXPECT_EQ(std::string(key, sizeof key), "kkkkkk");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), sizeof block), std::string(128, 'b'));
}

TEST_F(CallTest, ARecordManagerThatGoesAwayGives20AndIsReachedAgainWhenBack) {
  // Held by pointer so that the server can be stopped and started again on the same path while the
  // installed transport stays the same.
  auto server = std::make_unique<ServerThread>(socketPath);
  EXPECT_EQ(Version(), st::kSuccess);
  server.reset();
  EXPECT_EQ(Version(), st::kNotLoaded);
  EXPECT_EQ(Version(), st::kNotLoaded);
  server = std::make_unique<ServerThread>(socketPath);
  EXPECT_EQ(Version(), st::kSuccess) << "the next request connects again";
  EXPECT_EQ(Version(), st::kSuccess);
}

TEST_F(CallTest, AConnectionLostDuringARequestGives20AndTheNextRequestConnectsAgain) {
  // A stand-in record manager that takes each request and hangs up unanswered.
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte is the terminating null; the path with it must fit in sun_path.
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening starts before the thread does, so a client can connect at once and wait in the queue
  // until accept takes it.
  ASSERT_EQ(listen(listener, 4), 0);
  std::atomic<int> accepted{0};
  std::thread standIn([&] {
    for (int i = 0; i < 2; ++i) {
      int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      ++accepted;
      char buffer[256];
      // Waits for part of the request before closing, so the connection is lost after the client
      // has sent and not while it connects.
      recv(fd, buffer, sizeof buffer, 0);
      close(fd);
    }
  });
  std::memset(block, 'b', sizeof block);
  char data[5] = {'d', 'd', 'd', 'd', 'd'};
  uint16_t length = sizeof data;
  int16_t status = -1;
  RecordManagerCall(26, status, block, data, length, nullptr, 0, 0);
  EXPECT_EQ(status, st::kNotLoaded);
  EXPECT_EQ(length, sizeof data);
  EXPECT_EQ(std::string(data, 5), "ddddd");
  EXPECT_EQ(block[0], 'b');
  RecordManagerCall(26, status, block, data, length, nullptr, 0, 0);
  EXPECT_EQ(status, st::kNotLoaded);
  // The thread returns after two accepts, so this waits until both connections came; the listener
  // may be closed only afterwards, as the thread still accepts on it.
  standIn.join();
  close(listener);
  EXPECT_EQ(accepted, 2) << "each request after a loss connects anew";
}

// Open and Create send the name in the key buffer resolved in the client's
// current directory; the key buffer itself is returned as it was given.
TEST_F(CallTest, FileNamesAreResolvedInTheClientsDirectory) {
  ServerThread server(socketPath);
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string spec = SpecBytes(16, {{1, 8, 2}});
  for (bool inProcess : {false, true}) {
    SCOPED_TRACE(inProcess ? "in-process transport" : "socket transport");
    std::unique_ptr<RecordManagerTransport> transport =
        inProcess ? MakeInProcessTransport() : MakeSocketTransport();
    // Each transport gets a name of its own, so the second pass has to create its file too. The
    // capitals and the trailing blank must be gone in the name on disk: "SHIPTAB.DAT " becomes
    // shiptab.dat.
    std::string name = inProcess ? "LOCAL.DAT " : "SHIPTAB.DAT ";
    std::string file = inProcess ? "local.dat" : "shiptab.dat";
    // Create gets a position block of its own; the Open below uses the fixture's block.
    uint8_t scratch[kPositionBlockSize];
    std::memset(scratch, ' ', sizeof scratch);
    std::string data = spec, key = name;
    uint16_t length = static_cast<uint16_t>(data.size());
    EXPECT_EQ(transport->Call(14, scratch, data.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                              static_cast<uint8_t>(key.size()), 0),
              st::kSuccess);
    EXPECT_EQ(key, name) << "the key buffer comes back as given";
    EXPECT_TRUE(std::filesystem::exists(dir.File(file))) << "created in the client's directory, lower case";
    std::string mixed = inProcess ? " Local.Dat" : "ShipTab.Dat ";
    std::string owner(9, ' ');
    length = static_cast<uint16_t>(owner.size());
    EXPECT_EQ(transport->Call(0, block, owner.data(), length, reinterpret_cast<uint8_t*>(mixed.data()),
                              static_cast<uint8_t>(mixed.size()), 0),
              st::kSuccess)
        << "an existing file is found whatever the case of its name";
  }
  // The working directory belongs to the whole process, so it is put back before the fixture
  // deletes the directory and before other tests run.
  ASSERT_EQ(chdir(saved), 0);
  free(saved);
}

TEST(SocketPath, ComesFromTheEnvironmentWithAPerUserDefault) {
  TempDir dir;
  // With effective uid 1000 this is /tmp/shiptab-1000/recmgr.sock.
  std::string uidDefault = "/tmp/shiptab-" + std::to_string(geteuid()) + "/recmgr.sock";
  {
    ScopedEnv socket("SHIPTAB_RECMGR_SOCKET", dir.File("x.sock"));
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    EXPECT_EQ(RecordManagerSocketPath(), dir.File("x.sock"));
  }
  {
    // An empty variable counts as not set, so the path falls through to the runtime directory;
    // with both empty, the per-user default under /tmp is left.
    ScopedEnv socket("SHIPTAB_RECMGR_SOCKET", "");
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    EXPECT_EQ(RecordManagerSocketPath(), dir.File("shiptab/recmgr.sock"));
    std::string error;
    ASSERT_TRUE(PrepareSocketDirectory(RecordManagerSocketPath(), error)) << error;
    struct stat st{};
    ASSERT_EQ(stat(dir.File("shiptab").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the nine permission
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A default directory others can enter is not used.
    ASSERT_EQ(chmod(dir.File("shiptab").c_str(), 0755), 0);
    EXPECT_FALSE(PrepareSocketDirectory(RecordManagerSocketPath(), error));
    EXPECT_NE(error.find("0700"), std::string::npos) << error;
  }
  {
    ScopedEnv socket("SHIPTAB_RECMGR_SOCKET", "");
    ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(RecordManagerSocketPath(), uidDefault);
  }
  {
    ScopedEnv socket("SHIPTAB_RECMGR_SOCKET", dir.File("sub/y.sock"));
    std::string error;
    ASSERT_TRUE(PrepareSocketDirectory(RecordManagerSocketPath(), error)) << error;
    struct stat st{};
    ASSERT_EQ(stat(dir.File("sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a missing directory is made for its user only";
  }
}

}  // namespace
}  // namespace shiptab::testing

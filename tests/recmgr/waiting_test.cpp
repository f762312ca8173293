// Requests the server holds back: a "WAIT" lock on a record another client
// holds, and any request on a file in another client's transaction. They
// go through when the holder lets go (unlock, close, end of its
// transaction), answer the refusal once the wait limit has passed, and hold
// up nobody else meanwhile. Every back end, through the socket.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "recmgr/backend_fixture.h"
#include "recmgr/test_support.h"

namespace shiptab::testing {
namespace {

using namespace small_file;

using namespace std::chrono_literals;

// One client connection with one open file.
struct Client {
  Client() : transport(MakeSocketTransport()), file(*transport) {}
  int16_t Op(int16_t operation, int16_t keyNumber = 0) {
    std::string data, key;
    return file.Call(operation, data, key, keyNumber);
  }
  std::unique_ptr<RecordManagerTransport> transport;
  KeyedClient file;
};

class WaitingTest : public ::testing::TestWithParam<Backend> {
 protected:
  void Start(std::chrono::milliseconds waitLimit) {
    std::string skip;
    auto backend = MakeTestBackend(GetParam(), skip);
    if (!backend) GTEST_SKIP() << skip;
    server = std::make_unique<ServerThread>(socketPath, -1, recmgr::ServerOptions{}, std::move(backend), waitLimit);
    ASSERT_TRUE(server->listening());
    holder = std::make_unique<Client>();
    waiter = std::make_unique<Client>();
    ASSERT_EQ(holder->file.Create(path, Spec()), st::kSuccess);
    ASSERT_EQ(holder->file.Open(path, kLength), st::kSuccess);
    ASSERT_EQ(waiter->file.Open(path, kLength), st::kSuccess);
    ASSERT_EQ(holder->file.Insert(Rec("X", 1)), st::kSuccess);
    ASSERT_EQ(holder->file.Insert(Rec("Y", 2)), st::kSuccess);
  }
  void TearDown() override {
    holder.reset();
    waiter.reset();
    server.reset();
  }

  // The waiter's request, run on a thread of its own.
  std::future<int16_t> Later(int16_t operation, const std::string& key) {
    return std::async(std::launch::async, [this, operation, key] { return waiter->file.Read(operation, 0, key); });
  }

  // While the waiter waits, a third client is served at once.
  void OthersAreServed() {
    Client third;
    std::string data(5, '\0'), key;
    EXPECT_EQ(third.file.Call(26, data, key, 0), st::kSuccess);
  }

  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  std::string path = dir.File("w.dat");
  ScopedEnv socketEnv{"SHIPTAB_RECMGR_SOCKET", socketPath};
  std::unique_ptr<ServerThread> server;
  std::unique_ptr<Client> holder, waiter;
};

TEST_P(WaitingTest, WaitLockGoesThroughWhenTheHolderLetsGo) {
  Start(10s);
  if (IsSkipped()) return;
  struct Case {
    const char* name;
    std::function<void(Client&)> letGo;
  };
  const Case cases[] = {
      {"unlock", [](Client& c) { EXPECT_EQ(c.Op(27, 0), st::kSuccess); }},
      {"read of another record", [](Client& c) { EXPECT_EQ(c.file.Read(5, 0, Key("Y")), st::kSuccess); }},
      {"close", [](Client& c) { EXPECT_EQ(c.file.Close(), st::kSuccess); }},
      {"connection closed", [](Client& c) { c.transport.reset(); }},
  };
  for (const Case& k : cases) {
    if (!holder) {
      holder = std::make_unique<Client>();
    }
    if (holder->file.Read(205, 0, Key("X")) != st::kSuccess) {
      ASSERT_EQ(holder->file.Open(path, kLength), st::kSuccess) << k.name;
      ASSERT_EQ(holder->file.Read(205, 0, Key("X")), st::kSuccess) << k.name;
    }
    auto waiting = Later(105, Key("X"));
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << k.name << ": it waits";
    OthersAreServed();
    k.letGo(*holder);
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << k.name;
    EXPECT_EQ(waiting.get(), st::kSuccess) << k.name;
    EXPECT_EQ(waiter->Op(27, 0), st::kSuccess);
    if (!holder->transport) holder.reset();
  }
}

TEST_P(WaitingTest, WaitRunsOutWithRecordInUse) {
  Start(300ms);
  if (IsSkipped()) return;
  ASSERT_EQ(holder->file.Read(405, 0, Key("X")), st::kSuccess);
  auto began = std::chrono::steady_clock::now();
  auto waiting = Later(305, Key("X"));
  OthersAreServed();
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), st::kRecordInUse);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 250ms) << "it waited before giving up";
  // Without wait the refusal is at once; Update and Delete never wait.
  EXPECT_EQ(waiter->file.Read(205, 0, Key("X")), st::kRecordInUse);
  ASSERT_EQ(waiter->file.Read(5, 0, Key("X")), st::kSuccess);
  EXPECT_EQ(waiter->file.Update(Rec("X", 5)), st::kRecordInUse);
}

TEST_P(WaitingTest, RequestOnAFileInAnotherTransactionWaitsForItsEnd) {
  Start(10s);
  if (IsSkipped()) return;
  for (bool commit : {true, false}) {
    std::string ref = commit ? "KEPT" : "UNDONE";
    ASSERT_EQ(holder->Op(19), st::kSuccess);
    ASSERT_EQ(holder->file.Insert(Rec(ref, 3)), st::kSuccess);
    auto waiting = Later(5, Key(ref));
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << ref;
    OthersAreServed();
    ASSERT_EQ(holder->Op(commit ? 20 : 21), st::kSuccess) << ref;
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << ref;
    EXPECT_EQ(waiting.get(), commit ? st::kSuccess : st::kKeyNotFound) << ref;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, WaitingTest, SHIPTAB_BACKENDS, BackendName);

}  // namespace
}  // namespace shiptab::testing

// A transaction whose client goes quiet is undone after the idle time-out,
// so that the others' requests on its file go through instead of failing;
// the quiet client is then told, request by request, until it ends or
// aborts the transaction.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "recmgr/test_support.h"

namespace shiptab::testing {
namespace {

TEST(IdleTransaction, IsUndoneSoThatTheOthersAreServedAndItsClientIsTold) {
  TempDir dir;
  const std::string socketPath = dir.File("r.sock"), logPath = dir.File("log.txt"), file = dir.File("held.dat");
  int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(logFd, 0);
  recmgr::ServerOptions options;
  options.limits.idleTransaction = std::chrono::milliseconds(300);
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", socketPath);
  {
    // The others wait far longer than the time-out for a transaction to end.
    ServerThread server(socketPath, logFd, options, recmgr::MakeSqliteStorage(), std::chrono::seconds(20));
    auto quiet = MakeSocketTransport();
    auto other = MakeSocketTransport();
    KeyedClient a(*quiet), b(*other);
    const std::string spec = SpecBytes(16, {{1, 8, 2}});
    ASSERT_EQ(a.Create(file, spec), st::kSuccess);
    ASSERT_EQ(a.Open(file, 16), st::kSuccess);
    ASSERT_EQ(b.Open(file, 16), st::kSuccess);
    std::string none, key;
    ASSERT_EQ(a.Call(19, none, key, 0), st::kSuccess);
    ASSERT_EQ(a.Insert("HALFWAY " + std::string(8, 'x')), st::kSuccess);
    // The quiet client sends nothing more: the other's read is served once
    // the transaction is undone, and finds nothing of it.
    EXPECT_EQ(b.Read(12, 0), st::kEndOfFile);
    EXPECT_EQ(a.Insert("LATER   " + std::string(8, 'x')), st::kTransactionTimedOut);
    EXPECT_EQ(a.Read(12, 0), st::kTransactionTimedOut) << "not taken for a read inside the transaction";
    EXPECT_EQ(a.Call(20, none, key, 0), st::kTransactionTimedOut) << "End is told the transaction is gone";
    EXPECT_EQ(a.Insert("AFTER   " + std::string(8, 'x')), st::kSuccess) << "served again after End";
    EXPECT_EQ(b.Read(12, 0), st::kSuccess);
    EXPECT_EQ(b.record.substr(0, 8), "AFTER   ");
    EXPECT_EQ(b.Read(6, 0), st::kEndOfFile) << "only the change made after the time-out";
    // Abort after the time-out is what the client asked for.
    ASSERT_EQ(a.Call(19, none, key, 0), st::kSuccess);
    ASSERT_EQ(a.Insert("AGAIN   " + std::string(8, 'x')), st::kSuccess);
    EXPECT_EQ(b.Read(12, 0), st::kSuccess);
    EXPECT_EQ(a.Call(21, none, key, 0), st::kSuccess);
  }
  close(logFd);
  const std::string log = ReadFileText(logPath);
  EXPECT_NE(log.find("undid the transaction of"), std::string::npos) << log;
  EXPECT_NE(log.find("idle for 0.3 s"), std::string::npos) << log;
}

}  // namespace
}  // namespace shiptab::testing

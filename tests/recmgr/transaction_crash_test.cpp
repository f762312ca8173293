// The built `recmgr` and its files under SIGKILL and side by side: a
// transaction over two SQLite files is in both or in neither after a kill at
// any moment, every acknowledged transaction is there; a commit cut at each
// step of its journal is finished or undone as a whole; a second record
// manager is refused a file the first one holds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "recmgr/backend_fixture.h"
#include "recmgr/engine.h"
#include "recmgr/in_process_transport.h"
#include "recmgr/keyed_file.h"
#include "recmgr/sqlite_storage.h"
#include "recmgr/test_support.h"

namespace shiptab::testing {
namespace {

using namespace small_file;

// A file that cannot be opened gives an empty string, so a search in the result finds nothing and
// the test's own check fails.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every record of the file along key 0: reference -> number.
std::map<std::string, uint32_t> Contents(KeyedClient& c) {
  // The walk stops at the first status that is not success, so a read error looks like a shorter
  // file. It is the callers' comparison of the rows that shows it up.
  std::map<std::string, uint32_t> rows;
  for (int16_t status = c.Read(12, 0); status == st::kSuccess; status = c.Read(6, 0)) {
    // The reference fills the first 8 bytes, padded with spaces: "COUNT   " becomes "COUNT". For
    // an all-blank field find_last_not_of gives npos, npos + 1 wraps to 0, and the erase leaves an
    // empty string.
    std::string ref = c.record.substr(0, 8);
    ref.erase(ref.find_last_not_of(' ') + 1);
    rows[ref] = ReadLe32(c.record, 8);
  }
  return rows;
}

// The arguments that start `recmgr` on the back end of a test.
class RecmgrOn : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    args = {"--foreground"};
    if (GetParam() == Backend::kPostgres) {
      std::string skip, conninfo = PostgresConninfo(skip);
      // The skip returns from SetUp and the test body does not run, so no server is started
      // without its database.
      if (conninfo.empty()) GTEST_SKIP() << skip;
      args.insert(args.end(), {"--database", conninfo});
    }
  }
  std::vector<std::string> args;
};

using RecmgrTransactionsOn = RecmgrOn;

// Transaction k inserts "T<k>-<i>" into both files and raises the number of
// record "COUNT" in the first; killed at random moments, then started again.
TEST_P(RecmgrTransactionsOn, KilledAtAnyMomentLeavesEachTransactionInBothFilesOrInNeither) {
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  std::string first = dir.File("first.dat"), second = dir.File("second.dat");
  // Set for the whole test, since the same transport has to reach each restarted server under the
  // same path.
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", socketPath);
  pid_t pid = SpawnRecmgr(socketPath, args, dir.File("server.txt"));
  KillOnExit guard(pid);
  ASSERT_TRUE(WaitForSocket(socketPath));
  auto transport = MakeSocketTransport();
  KeyedClient a(*transport), b(*transport);
  ASSERT_EQ(a.Create(first, Spec()), st::kSuccess);
  ASSERT_EQ(b.Create(second, Spec()), st::kSuccess);
  ASSERT_EQ(a.Open(first, kLength), st::kSuccess);
  ASSERT_EQ(a.Insert(Rec("COUNT", 0)), st::kSuccess);

  constexpr int kPerTransaction = 30;
  int acknowledged = 0;  // transactions 1..acknowledged were answered
  // A fixed seed repeats the same delays on every run; where in a transaction the kill lands still
  // depends on timing.
  std::mt19937 random(7);
  std::string data, key;
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(a.Open(first, kLength), st::kSuccess) << round;
    ASSERT_EQ(b.Open(second, kLength), st::kSuccess) << round;
    std::atomic<int> done{0};
    int delayUs = static_cast<int>(random() % 40000);
    std::thread killer([pid, delayUs, &done] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // At least three transactions are answered before the kill, so each round has something to
      // lose. The deadline lets the thread end, and the join below return, even if the server
      // stalls.
      while (done < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // The extra 0 to 39999 microseconds spread the kill over inserts, commit and the gaps
      // between them.
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      kill(pid, SIGKILL);
    });
    int16_t status = st::kSuccess;
    // There is no other way out than a failed request; any failure skips the remaining steps of
    // transaction k, which then does not count as acknowledged.
    for (int k = acknowledged + 1; status == st::kSuccess; ++k) {
      status = a.Call(19, data, key, 0);
      for (int i = 0; i < kPerTransaction && status == st::kSuccess; ++i) {
        std::string ref = "T" + std::to_string(k) + "-" + std::to_string(i);
        status = a.Insert(Rec(ref, static_cast<uint32_t>(k)));
        if (status == st::kSuccess) status = b.Insert(Rec(ref, static_cast<uint32_t>(k)));
      }
      // Update works on the current record, so COUNT has to be read again after the inserts have
      // moved the position.
      if (status == st::kSuccess) status = a.Read(5, 0, "COUNT   ");
      if (status == st::kSuccess) status = a.Update(Rec("COUNT", static_cast<uint32_t>(k)));
      if (status == st::kSuccess) status = a.Call(20, data, key, 0);
      if (status == st::kSuccess) {
        // Counted after the End request (20) has been answered. A kill between the commit and its
        // answer leaves a transaction in the files that is not counted here.
        acknowledged = k;
        ++done;
      }
    }
    // Joined before the wait: the signal has then been sent, and the process id cannot have been
    // reused because nobody has collected the process yet.
    killer.join();
    WaitExit(pid);
    EXPECT_EQ(status, st::kNotLoaded) << "round " << round << ": only the kill ends the stream";

    pid = SpawnRecmgr(socketPath, args, dir.File("server.txt"));
    ASSERT_TRUE(WaitForSocket(socketPath));
    // The second file first: its stub must lead it to the journal.
    ASSERT_EQ(b.Open(second, kLength), st::kSuccess);
    ASSERT_EQ(a.Open(first, kLength), st::kSuccess);
    auto inFirst = Contents(a), inSecond = Contents(b);
    // A missing COUNT record reads as 0 here. It is then taken out because the second file has no
    // such record.
    uint32_t count = inFirst["COUNT"];
    inFirst.erase("COUNT");
    EXPECT_EQ(inFirst, inSecond) << "round " << round << ": every transaction in both files or in neither";
    // With 7 acknowledged, 7 is the plain case and 8 means the last commit was finished but its
    // answer was lost. 6 would be a lost transaction.
    EXPECT_TRUE(count == static_cast<uint32_t>(acknowledged) || count == static_cast<uint32_t>(acknowledged) + 1)
        << "round " << round << ": count " << count << ", acknowledged " << acknowledged;
    // With count 8 this asks for 240 records. Together with the upper limit on each number below,
    // it leaves no room for a transaction that is partly there.
    EXPECT_EQ(inSecond.size(), static_cast<size_t>(count) * kPerTransaction) << "round " << round;
    for (const auto& [ref, number] : inSecond) {
      EXPECT_LE(number, count) << ref;
    }
    // The next round goes on from what the files hold. Repeating a committed but unanswered
    // transaction would insert references that exist already and be refused as duplicates.
    acknowledged = static_cast<int>(count);
    EXPECT_FALSE(std::filesystem::exists(first + "-txn")) << "round " << round;
    EXPECT_FALSE(std::filesystem::exists(second + "-txn")) << "round " << round;
  }
  // Four rounds of at least three answers give 12 when no deadline is hit; 8 leaves room for a
  // slow machine.
  EXPECT_GE(acknowledged, 8);
  EXPECT_EQ(a.Call(25, data, key, 0), st::kSuccess);
  EXPECT_EQ(WaitExit(pid), 0);
  // The process has been waited for, so its id must not be signalled any more.
  pid = -1;
}

INSTANTIATE_TEST_SUITE_P(Backends, RecmgrTransactionsOn, SHIPTAB_BACKENDS, BackendName);

// A child process commits a transaction over three files and is killed at
// one step of the commit; the files opened again (in either order) hold all
// of it or none of it, as the step says.
TEST(RecmgrTransactions, CommitCutAtEachStepIsFinishedOrUndoneWhole) {
  using recmgr::CommitStep;
  struct Case {
    CommitStep step;
    bool committed;
  };
  // The written journal is the dividing line: stubs alone are undone, while from the journal on
  // the transaction is finished, however many files had been committed.
  const Case cases[] = {{CommitStep::kStubsWritten, false},
                        {CommitStep::kJournalWritten, true},
                        {CommitStep::kFirstFileCommitted, true},
                        {CommitStep::kFilesCommitted, true},
                        {CommitStep::kStubsRemoved, true}};
  for (const Case& k : cases) {
    for (bool coordinatorFirst : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(k.step)) + (coordinatorFirst ? " coordinator first" : " last"));
      TempDir dir;
      std::vector<std::string> files = {dir.File("a.dat"), dir.File("b.dat"), dir.File("c.dat")};
      {
        // This scope ends before the fork, so the child starts without an inherited engine or open
        // files and opens them itself.
        InProcessTransport transport;
        KeyedClient c(transport);
        for (const auto& f : files) {
          ASSERT_EQ(c.Create(f, Spec()), st::kSuccess);
          ASSERT_EQ(c.Open(f, kLength), st::kSuccess);
          ASSERT_EQ(c.Insert(Rec("BEFORE", 1)), st::kSuccess);
        }
      }
      pid_t child = fork();
      if (child == 0) {
        // Static, so that the hook's lambda can use it without a capture.
        static CommitStep killAt;
        killAt = k.step;
        recmgr::SetCommitStepHookForTests([](CommitStep step) {
          // SIGKILL runs no destructors or exit handlers, so the files stay exactly as this step
          // left them.
          if (step == killAt) raise(SIGKILL);
        });
        InProcessTransport transport;
        std::vector<std::unique_ptr<KeyedClient>> clients;
        std::string data, key;
        KeyedClient control(transport);
        // Begun through a client that has opened no file and ended through clients[0]: the
        // transaction belongs to the transport they share and covers all three files.
        bool ok = control.Call(19, data, key, 0) == st::kSuccess;
        for (const auto& f : files) {
          clients.push_back(std::make_unique<KeyedClient>(transport));
          // One insert and one delete per file make a half-done change visible: the whole
          // transaction leaves just DURING, none of it just BEFORE, and a mixture shows both or
          // neither.
          ok = ok && clients.back()->Open(f, kLength) == st::kSuccess &&
               clients.back()->Insert(Rec("DURING", 2)) == st::kSuccess &&
               clients.back()->Read(5, 0, "BEFORE  ") == st::kSuccess && clients.back()->Delete() == st::kSuccess;
        }
        ok = ok && clients[0]->Call(20, data, key, 0) == st::kSuccess;
        // _exit keeps the forked copy from running the test program's exit handlers.
        _exit(ok ? 3 : 4);  // reached only if the kill did not come
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was killed at the step";

      InProcessTransport transport;
      std::vector<std::string> order = files;
      // Reversed, the files are opened as c, b, a, so recovery has to start from a file other than
      // the one whose client ended the transaction.
      if (!coordinatorFirst) std::reverse(order.begin(), order.end());
      for (const auto& f : order) {
        KeyedClient c(transport);
        ASSERT_EQ(c.Open(f, kLength), st::kSuccess) << f;
        auto rows = Contents(c);
        if (k.committed) {
          EXPECT_EQ(rows, (std::map<std::string, uint32_t>{{"DURING", 2}})) << f;
        } else {
          EXPECT_EQ(rows, (std::map<std::string, uint32_t>{{"BEFORE", 1}})) << f;
        }
        EXPECT_EQ(c.Insert(Rec("AFTER", 3)), st::kSuccess) << f << ": the file works on";
      }
      // Looked at after all three files have been opened, whichever came first.
      for (const auto& f : files) EXPECT_FALSE(std::filesystem::exists(f + "-txn")) << f;
    }
  }
}

TEST(RecmgrTransactions, SecondRecordManagerIsRefusedAFileTheFirstHolds) {
  TempDir dir;
  std::string file = dir.File("held.dat");
  std::string firstSocket = dir.File("one.sock"), secondSocket = dir.File("two.sock");
  pid_t one = SpawnRecmgr(firstSocket, {"--foreground"}, dir.File("one.txt"));
  pid_t two = SpawnRecmgr(secondSocket, {"--foreground"}, dir.File("two.txt"));
  KillOnExit guardOne(one), guardTwo(two);
  ASSERT_TRUE(WaitForSocket(firstSocket));
  ASSERT_TRUE(WaitForSocket(secondSocket));
  // A transport connects on its first request: made and used under its socket's name.
  auto connect = [](const std::string& socketPath) {
    // The variable goes back when the lambda returns, so the probe request has to make the
    // connection before that; otherwise both transports could end up at the same server.
    ScopedEnv env("SHIPTAB_RECMGR_SOCKET", socketPath);
    auto transport = MakeSocketTransport();
    KeyedClient probe(*transport);
    std::string data(5, '\0'), key;
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(probe.Call(26, data, key, 0), st::kSuccess);
    return transport;
  };
  auto toOne = connect(firstSocket), toTwo = connect(secondSocket);
  KeyedClient a(*toOne), b(*toTwo);
  ASSERT_EQ(a.Create(file, Spec()), st::kSuccess);
  ASSERT_EQ(a.Open(file, kLength), st::kSuccess);
  ASSERT_EQ(a.Insert(Rec("ONE", 1)), st::kSuccess);
  EXPECT_EQ(b.Open(file, kLength), st::kFileLocked);
  EXPECT_EQ(b.Create(file, Spec()), st::kFileLocked) << "nor may it replace it";
  EXPECT_EQ(a.Read(12, 0), st::kSuccess) << "the holder goes on";
  // The status alone does not tell who holds the file; the second server's own output names the
  // reason.
  EXPECT_NE(ReadText(dir.File("two.txt")).find("another record manager holds this file"), std::string::npos)
      << ReadText(dir.File("two.txt"));
  // The hold lasts as long as the file is open, not as long as the process runs, so the roles can
  // be swapped below while both servers are up.
  ASSERT_EQ(a.Close(), st::kSuccess);
  ASSERT_EQ(b.Open(file, kLength), st::kSuccess) << "free once the first has closed it";
  ASSERT_EQ(b.Read(12, 0), st::kSuccess);
  EXPECT_EQ(b.record, Rec("ONE", 1));
  EXPECT_EQ(a.Open(file, kLength), st::kFileLocked) << "and now the first is refused";
  kill(one, SIGTERM);
  kill(two, SIGTERM);
  EXPECT_EQ(WaitExit(one), 0);
  EXPECT_EQ(WaitExit(two), 0);
  one = two = -1;
}

}  // namespace
}  // namespace shiptab::testing

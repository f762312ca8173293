// The built `recmgr` program: going to the background, refusing to start
// twice, --stop, and no acknowledged change lost when it is killed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "recmgr/test_support.h"

namespace shiptab::testing {
namespace {

using namespace small_file;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database that would
  // pass. Write access lets SQLite recover from the side files a killed writer left.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    } else {
      result = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

TEST(RecmgrProgram, BackgroundStartOnceStopByHand) {
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  std::string output = dir.File("out.txt");
  ASSERT_EQ(WaitExit(SpawnRecmgr(socketPath, {})), 0);
  int fd = ConnectRaw(socketPath);
  EXPECT_GE(fd, 0) << "it returned only once its socket listened";
  if (fd >= 0) close(fd);
  struct stat st{};
  ASSERT_EQ(stat(socketPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {}, output)), 0);
  EXPECT_NE(ReadFile(output).find("already running"), std::string::npos) << ReadFile(output);
  EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {"--foreground"}, output)), 0) << "foreground too";

  EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {"--stop"})), 0);
  EXPECT_FALSE(std::filesystem::exists(socketPath));
  EXPECT_NE(ReadFile(dir.File("r.log")).find("stopped"), std::string::npos) << ReadFile(dir.File("r.log"));
  std::ofstream(output, std::ios::trunc).flush();
  EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {"--stop"}, output)), 0);
  EXPECT_NE(ReadFile(output).find("no record manager is running"), std::string::npos);
  EXPECT_EQ(WaitExit(SpawnRecmgr(socketPath, {"--bogus"})), 2);

  // Started again after the stop, it runs; SIGTERM ends it in order.
  pid_t pid = SpawnRecmgr(socketPath, {"--foreground"});
  // A signal sent before the program is ready could end it without its orderly shutdown.
  ASSERT_TRUE(WaitForSocket(socketPath));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_FALSE(std::filesystem::exists(socketPath));
}

// Inserts and updates stream to a record manager that is killed at a random
// moment; after a restart every acknowledged change is there and the file
// passes SQLite's integrity check. The one request in flight at the kill may
// or may not have been applied.
// User and system clock ticks a process has used (/proc/PID/stat).
long ProcessTicks(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

TEST(RecmgrProgram, IdleBetweenRequestsUsesNoProcessor) {
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", socketPath);
  pid_t pid = SpawnRecmgr(socketPath, {"--foreground"});
  KillOnExit killer(pid);
  ASSERT_TRUE(WaitForSocket(socketPath));
  auto transport = MakeSocketTransport();
  KeyedClient c(*transport);
  ASSERT_EQ(c.Create(dir.File("d.dat"), Spec()), st::kSuccess);
  ASSERT_EQ(c.Open(dir.File("d.dat"), kLength), st::kSuccess);
  // Quick requests in a row, as a walk through a file makes them: where
  // spinning pays, both sides have learnt to spin.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(c.Insert(Rec("R" + std::to_string(i), 1)), st::kSuccess);
  int16_t status = c.Read(12, 0);
  while (status == st::kSuccess) status = c.Read(6, 0);
  ASSERT_EQ(status, st::kEndOfFile);
  // Then the desk sits with its file open.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const long before = ProcessTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(ProcessTicks(pid) - before, 0) << "clock ticks of an idle record manager";
  ASSERT_EQ(c.Close(), st::kSuccess);
}

// Inserts and updates stream to a record manager that is killed at a random
// moment; after a restart every acknowledged change is there and the file
// passes SQLite's integrity check. The one request in flight at the kill may
// or may not have been applied.
TEST(RecmgrProgram, KilledMidStreamLosesNoAcknowledgedChange) {
  TempDir dir;
  std::string socketPath = dir.File("r.sock");
  std::string file = dir.File("d.dat");
  ScopedEnv socketEnv("SHIPTAB_RECMGR_SOCKET", socketPath);
  pid_t pid = SpawnRecmgr(socketPath, {"--foreground"}, dir.File("server.txt"));
  ASSERT_TRUE(WaitForSocket(socketPath));
  auto transport = MakeSocketTransport();
  KeyedClient c(*transport);
  ASSERT_EQ(c.Create(file, Spec()), st::kSuccess);

  std::map<std::string, uint32_t> acknowledged;
  // Names the change sent but not yet answered; empty means that no record is in doubt.
  std::string inFlightRef;
  uint32_t inFlightVersion = 0;
  std::mt19937 random(42);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(c.Open(file, kLength), st::kSuccess) << "round " << round;
    // The kill comes at a random moment once the stream is under way.
    std::atomic<int> done{0};
    int delayUs = static_cast<int>(random() % 50000);
    std::thread killer([pid, delayUs, &done] {
      // The deadline bounds the wait: if the stream fails before 20 changes, the server is still
      // killed and join() returns.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (done < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      kill(pid, SIGKILL);
    });
    inFlightRef.clear();
    int16_t lastStatus = st::kSuccess;
    for (int i = 0; lastStatus == st::kSuccess; ++i) {
      // An i divisible by 3 updates a random confirmed record, the others insert. Round 0 inserts
      // at i = 0 as well, because the map is still empty; its first update comes at i = 3.
      if (!acknowledged.empty() && i % 3 == 0) {
        auto it = acknowledged.begin();
        std::advance(it, static_cast<long>(random() % acknowledged.size()));
        // The update acts on the record this read makes current. A kill during the read leaves
        // inFlightRef empty, since no change was sent.
        lastStatus = c.Read(5, 0, (it->first + std::string(8, ' ')).substr(0, 8));
        if (lastStatus != st::kSuccess) break;
        inFlightRef = it->first;
        inFlightVersion = it->second + 1;
        lastStatus = c.Update(Rec(it->first, inFlightVersion));
        if (lastStatus != st::kSuccess) break;
        // The model moves only after the answer; a break above leaves the old version here and the
        // new one in inFlightVersion.
        it->second = inFlightVersion;
      } else {
        inFlightRef = "R" + std::to_string(round) + "-" + std::to_string(i);
        inFlightVersion = 1;
        lastStatus = c.Insert(Rec(inFlightRef, 1));
        if (lastStatus != st::kSuccess) break;
        acknowledged[inFlightRef] = 1;
      }
      inFlightRef.clear();
      ++done;
    }
    killer.join();
    // Reaps the killed process, so that it no longer holds the file when the integrity check opens
    // it.
    WaitExit(pid);
    EXPECT_EQ(lastStatus, st::kNotLoaded) << "round " << round << ": the stream ended only by the kill";
    EXPECT_GE(done, 20) << "round " << round;
    EXPECT_EQ(IntegrityCheck(file), "ok") << "round " << round;

    pid = SpawnRecmgr(socketPath, {"--foreground"}, dir.File("server.txt"));
    ASSERT_TRUE(WaitForSocket(socketPath));
    ASSERT_EQ(c.Open(file, kLength), st::kSuccess) << "the client reconnects by itself";
    size_t found = 0;
    for (int16_t status = c.Read(12, 0); status == st::kSuccess; status = c.Read(6, 0)) {
      std::string ref = c.record.substr(0, 8);
      ref.erase(ref.find_last_not_of(' ') + 1);
      uint32_t version = ReadLe32(c.record, 8);
      ++found;
      auto it = acknowledged.find(ref);
      // An in-flight insert that was not applied never gets here and is not in the map either, so
      // the counts still agree. If an update from version 3 to 4 was cut off, 3 and 4 both pass,
      // and the one found is binding from now on.
      if (ref == inFlightRef) {
        // Applied or not: either version is right; take what is there.
        EXPECT_TRUE(version == inFlightVersion || (it != acknowledged.end() && version == it->second)) << ref;
        acknowledged[ref] = version;
        continue;
      }
      ASSERT_NE(it, acknowledged.end()) << "unknown record " << ref;
      EXPECT_EQ(version, it->second) << ref;
    }
    // The scan checks only records that are present; the count is what exposes a lost one.
    EXPECT_EQ(found, acknowledged.size()) << "round " << round;
    // Each round's reads leave nothing in flight.
    inFlightRef.clear();
  }
  std::string data, key;
  EXPECT_EQ(c.Call(25, data, key, 0), st::kSuccess);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_EQ(IntegrityCheck(file), "ok");
}

}  // namespace
}  // namespace shiptab::testing

// `recmgr --database` as desks on several machines use it: changes
// acknowledged before a kill are there after a restart, record locks hold
// between two record managers on one database and end with the holder's
// session, sites keep their files apart, and the connection string may
// come from a file, out of sight of the process list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "recmgr/backend_fixture.h"
#include "recmgr/test_support.h"
#include "support/pg_cluster.h"

namespace shiptab::testing {
namespace {

using namespace small_file;

// A record manager process on the test cluster, and a client connected to it.
class Desk {
 public:
  // Socket and log are named after the desk, so several desks can share one directory. The
  // arguments are kept in args_ because Start() runs again after Kill() and must launch the
  // process the same way.
  Desk(const TempDir& dir, const std::string& name, const std::vector<std::string>& extra = {}) {
    std::string skip;
    conninfo_ = PostgresConninfo(skip);
    socket_ = dir.File(name + ".sock");
    log_ = dir.File(name + ".txt");
    std::vector<std::string> args = {"--foreground", "--database", conninfo_};
    args.insert(args.end(), extra.begin(), extra.end());
    args_ = args;
    Start();
  }
  // The client side goes first, then the process is ended and reaped. The pid_ check matters after
  // Kill(): kill(-1, SIGTERM) would signal every process the user may signal.
  ~Desk() {
    transport.reset();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_);
    }
  }
  // Launches the process and replaces the transport, so a KeyedClient made before a restart must
  // be made anew. The environment variable holds this desk's socket only until the function
  // returns, and a second desk sets its own; hence the probe call, which connects while the value
  // is still right.
  void Start() {
    pid_ = SpawnRecmgr(socket_, args_, log_);
    EXPECT_TRUE(WaitForSocket(socket_));
    ScopedEnv env("SHIPTAB_RECMGR_SOCKET", socket_);
    transport = MakeSocketTransport();
    KeyedClient probe(*transport);
    std::string data(5, '\0'), key;
    EXPECT_EQ(probe.Call(26, data, key, 0), st::kSuccess);  // connects now, under this socket's name
  }
  // Ends the process without giving it a chance to tidy up, and reaps it. Setting pid_ to -1 tells
  // the destructor that nothing is left to stop; Start() may follow.
  void Kill() {
    kill(pid_, SIGKILL);
    WaitExit(pid_);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }
  const std::string& log() const { return log_; }
  std::unique_ptr<RecordManagerTransport> transport;

 private:
  std::string conninfo_, socket_, log_;
  std::vector<std::string> args_;
  pid_t pid_ = -1;
};

class PostgresRecmgr : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, so the tests can build a Desk without checking
  // the connection string again.
  void SetUp() override {
    std::string skip;
    if (PostgresConninfo(skip).empty()) GTEST_SKIP() << skip;
  }
  TempDir dir;
};

// Each round streams inserts and updates until the kill breaks the stream, restarts the process
// and compares the whole file with what was acknowledged. Records carry over, so later rounds also
// check the earlier ones.
TEST_F(PostgresRecmgr, KilledMidStreamLosesNoAcknowledgedChange) {
  Desk desk(dir, "one");
  std::string file = dir.File("d.dat");
  KeyedClient c(*desk.transport);
  ASSERT_EQ(c.Create(file, Spec()), st::kSuccess);
  // Reference to the last version whose change was answered with success; raised only after the
  // answer, never before.
  std::map<std::string, uint32_t> acknowledged;
  // The reference of a change sent but not yet answered; empty between changes.
  std::string inFlight;
  std::mt19937 random(11);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(c.Open(file, kLength), st::kSuccess) << round;
    std::atomic<int> done{0};
    pid_t pid = desk.pid();
    // Drawn here and not in the thread, because the generator is also used by the stream below and
    // is not safe to share. The delay is 0 to 29999 microseconds.
    int delayUs = static_cast<int>(random() % 30000);
    // Waits for 20 acknowledged changes so that the kill lands in a running stream; the deadline
    // makes sure the kill comes even if the stream stalls. `done` is captured by reference, so the
    // thread must be joined within the round.
    std::thread killer([pid, delayUs, &done] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (done < 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      kill(pid, SIGKILL);
    });
    int16_t status = st::kSuccess;
    uint32_t inFlightVersion = 0;
    for (int i = 0; status == st::kSuccess; ++i) {
      // Every third change updates a random known record, the others insert. The very first change
      // has nothing to update and is an insert.
      if (!acknowledged.empty() && i % 3 == 0) {
        auto it = acknowledged.begin();
        std::advance(it, static_cast<long>(random() % acknowledged.size()));
        // The read makes the record current for the update. If the kill hits the read, inFlight
        // stays empty, since a read changes nothing.
        status = c.Read(5, 0, Key(it->first));
        if (status != st::kSuccess) break;
        inFlight = it->first;
        inFlightVersion = it->second + 1;
        status = c.Update(Rec(it->first, inFlightVersion));
        if (status == st::kSuccess) it->second = inFlightVersion;
      } else {
        // The round is part of the reference, as in "R1-4", so no round inserts a reference of an
        // earlier one.
        inFlight = "R" + std::to_string(round) + "-" + std::to_string(i);
        inFlightVersion = 1;
        status = c.Insert(Rec(inFlight, 1));
        if (status == st::kSuccess) acknowledged[inFlight] = 1;
      }
      if (status == st::kSuccess) {
        inFlight.clear();
        ++done;
      }
    }
    // Joined before Kill() reaps the process: until then its pid cannot be given to another
    // process, so neither signal can hit a stranger.
    killer.join();
    desk.Kill();
    EXPECT_EQ(status, st::kNotLoaded) << "round " << round << ": only the kill ends the stream";
    desk.Start();
    KeyedClient reader(*desk.transport);
    ASSERT_EQ(reader.Open(file, kLength), st::kSuccess);
    size_t found = 0;
    for (int16_t s = reader.Read(12, 0); s == st::kSuccess; s = reader.Read(6, 0)) {
      std::string ref = reader.record.substr(0, 8);
      ref.erase(ref.find_last_not_of(' ') + 1);
      uint32_t version = ReadLe32(reader.record, 8);
      ++found;
      auto it = acknowledged.find(ref);
      // An insert that was applied unanswered enters the map here, so that the count below agrees;
      // one that was not applied is in neither the file nor the map.
      if (ref == inFlight) {  // the one request unanswered at the kill: either way
        acknowledged[ref] = version;
        continue;
      }
      ASSERT_NE(it, acknowledged.end()) << "unknown record " << ref;
      EXPECT_EQ(version, it->second) << ref;
    }
    // The loop checks only records that are there; the count shows that none is missing.
    EXPECT_EQ(found, acknowledged.size()) << "round " << round;
    // Start() replaced the transport the old client was made on.
    c = KeyedClient(*desk.transport);
  }
  // With 20 changes a round, round 0 has updates at i = 3, 6, ... 18 and so 14 inserts; rounds 1
  // and 2 also update at i = 0 and have 13 each: 14 + 13 + 13 = 40.
  EXPECT_GE(acknowledged.size(), 40u);
}

TEST_F(PostgresRecmgr, RecordLocksHoldBetweenRecordManagersAndEndWithTheSession) {
  Desk one(dir, "one"), two(dir, "two");
  std::string file = dir.File("shared.dat");
  KeyedClient a(*one.transport), b(*two.transport);
  ASSERT_EQ(a.Create(file, Spec()), st::kSuccess);
  ASSERT_EQ(a.Open(file, kLength), st::kSuccess);
  ASSERT_EQ(b.Open(file, kLength), st::kSuccess) << "one table, two record managers";
  ASSERT_EQ(a.Insert(Rec("X", 1)), st::kSuccess);
  ASSERT_EQ(a.Insert(Rec("Y", 2)), st::kSuccess);

  // Operation 205 reads by key like 5 but also locks the record, which the next lines show from
  // the other record manager.
  ASSERT_EQ(a.Read(205, 0, Key("X")), st::kSuccess);
  EXPECT_EQ(b.Read(205, 0, Key("X")), st::kRecordInUse);
  ASSERT_EQ(b.Read(5, 0, Key("X")), st::kSuccess) << "reading without a lock is free";
  // The plain read made X current for b, so update and delete both aim at the record a has locked.
  EXPECT_EQ(b.Update(Rec("X", 9)), st::kRecordInUse);
  EXPECT_EQ(b.Delete(), st::kRecordInUse);
  ASSERT_EQ(b.Read(205, 0, Key("Y")), st::kSuccess) << "other records are free";
  EXPECT_EQ(a.Read(205, 0, Key("Y")), st::kRecordInUse) << "and the other way round";
  // The refused read of Y has cost a neither its lock on X nor its place there.
  ASSERT_EQ(a.Update(Rec("X", 5)), st::kSuccess) << "the holder changes its record";
  // The holder's next read ends its lock.
  ASSERT_EQ(a.Read(12, 0), st::kSuccess);
  ASSERT_EQ(b.Read(205, 0, Key("X")), st::kSuccess);
  EXPECT_EQ(ReadLe32(b.record, 8), 5u);
  // The update leaves b's lock in place, which the next read by a runs into.
  ASSERT_EQ(b.Update(Rec("X", 6)), st::kSuccess);
  // A killed record manager's locks end with its session.
  EXPECT_EQ(a.Read(205, 0, Key("X")), st::kRecordInUse);
  two.Kill();
  int16_t status = st::kRecordInUse;
  // The database may take a moment to notice that the session is gone, so the read is retried for
  // up to 100 times 50 ms, about 5 seconds.
  for (int i = 0; i < 100 && status == st::kRecordInUse; ++i) {
    status = a.Read(205, 0, Key("X"));
    if (status == st::kRecordInUse) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, st::kSuccess);
  EXPECT_EQ(ReadLe32(a.record, 8), 6u);
  EXPECT_NE(ReadFileText(one.log()).find("keyed files in PostgreSQL database"), std::string::npos)
      << "the back end is in the log";
}

// The database server crashes and comes back: reads go on by themselves; a
// change under way is refused once (it may or may not have committed), the
// next one goes through; nothing acknowledged is lost.
TEST_F(PostgresRecmgr, DatabaseServerRestartedUnderneath) {
  Desk desk(dir, "one");
  std::string file = dir.File("r.dat");
  KeyedClient c(*desk.transport);
  ASSERT_EQ(c.Create(file, Spec()), st::kSuccess);
  ASSERT_EQ(c.Open(file, kLength), st::kSuccess);
  ASSERT_EQ(c.Insert(Rec("BEFORE")), st::kSuccess);
  std::string skip;
  PostgresCluster* cluster = PostgresCluster::Shared(skip);
  ASSERT_NE(cluster, nullptr);
  ASSERT_TRUE(cluster->CrashAndRestart());
  ASSERT_EQ(c.Read(5, 0, Key("BEFORE")), st::kSuccess) << "a read reconnects by itself: " << ReadFileText(desk.log());

  // The read above has already reconnected, so a second crash is needed for the insert to be the
  // request that meets the broken connection.
  ASSERT_TRUE(cluster->CrashAndRestart());
  int16_t during = c.Insert(Rec("DURING"));
  EXPECT_TRUE(during == st::kSuccess || during == st::kIoError) << during;
  ASSERT_EQ(c.Insert(Rec("AFTER")), st::kSuccess) << "the next change goes through";
  std::vector<std::string> refs;
  for (int16_t s = c.Read(12, 0); s == st::kSuccess; s = c.Read(6, 0)) refs.push_back(c.record.substr(0, 8));
  // DURING is there when it was acknowledged; refused, it may or may not be.
  bool duringThere = std::find(refs.begin(), refs.end(), Key("DURING")) != refs.end();
  EXPECT_TRUE(during != st::kSuccess || duringThere);
  // The walk goes in key order, and DURING sorts after both others, so appending it keeps the
  // order right.
  std::vector<std::string> expected = {Key("AFTER"), Key("BEFORE")};
  if (duringThere) expected.push_back(Key("DURING"));
  EXPECT_EQ(refs, expected);
}

// The connection string kept out of the process list: read from a file of
// its owner alone (one others may read is refused, as libpq refuses such a
// password file) or taken from libpq's service file, while a password on
// the command line is served but warned about.
TEST_F(PostgresRecmgr, TheConnectionStringComesFromAFileOrAServiceAndAPasswordOnTheCommandLineIsWarnedAbout) {
  std::string skip;
  const std::string conninfo = PostgresConninfo(skip);
  const std::string file = dir.File("database.conf");
  // The comment and the blank line are there on purpose: the reader of the file has to pass over
  // them.
  std::ofstream(file) << "# the shipping room's cluster\n\n" << conninfo << "\n";
  // libpq's service file: the same settings, one per line, under [shipping].
  const std::string services = dir.File("pg_service.conf");
  {
    std::ofstream out(services);
    out << "[shipping]\n";
    std::istringstream settings(conninfo);
    // Splitting at blanks turns "a=1 b=2" into two lines; it relies on no value containing a blank
    // itself.
    for (std::string setting; settings >> setting;) out << setting << "\n";
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
    mode_t mode;
    bool serves;
    const char* told;
  } cases[] = {
      {"file of its owner", {"--database-file", file}, 0600, true, nullptr},
      {"file others may read", {"--database-file", file}, 0644, false, "may be read by others than its owner"},
      {"a service of libpq's service file", {"--database", "service=shipping"}, 0600, true, nullptr},
      {"password on the command line", {"--database", conninfo + " password=secret"}, 0600, true,
       "warning: the password of --database shows in the process list"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the start, since the mode decides whether the process accepts the file. Cases
    // that do not name the file are unaffected.
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    const std::string socket = dir.File("file" + std::to_string(++n) + ".sock");
    const std::string log = dir.File("file" + std::to_string(n) + ".txt");
    std::vector<std::string> args = {"--foreground"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const pid_t pid = SpawnRecmgr(socket, args, log, [&] { setenv("PGSERVICEFILE", services.c_str(), 1); });
    if (c.serves) {
      EXPECT_TRUE(WaitForSocket(socket)) << ReadFileText(log);
      ScopedEnv env("SHIPTAB_RECMGR_SOCKET", socket);
      auto transport = MakeSocketTransport();
      KeyedClient client(*transport);
      const std::string path = dir.File("served" + std::to_string(n) + ".dat");
      // Creating a file needs the database, so this proves the connection string was usable, not
      // merely that the socket opened.
      EXPECT_EQ(client.Create(path, Spec()), st::kSuccess) << ReadFileText(log);
      kill(pid, SIGTERM);
      EXPECT_EQ(WaitExit(pid), 0);
    } else {
      // No signal is sent: the process has to give up by itself.
      EXPECT_EQ(WaitExit(pid), 1);
    }
    const std::string said = ReadFileText(log);
    if (c.told != nullptr) {
      EXPECT_NE(said.find(c.told), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.find("password"), std::string::npos) << said;
    }
  }
}

TEST_F(PostgresRecmgr, SitesKeepDataDirectoriesOfTheSameNameApart) {
  std::filesystem::create_directories(dir.File("east/shop"));
  std::filesystem::create_directories(dir.File("west/shop"));
  // The site name ends in the part of the directory's path after its last '-', which ties it to
  // this test's directory and keeps it apart from sites of other runs on the same database.
  Desk east(dir, "east", {"--site", "east-" + dir.path().substr(dir.path().rfind('-') + 1)});
  Desk west(dir, "west", {"--site", "west-" + dir.path().substr(dir.path().rfind('-') + 1)});
  struct Case {
    Desk* desk;
    std::string file;
    const char* ref;
  };
  Case cases[] = {{&east, dir.File("east/shop/log.dat"), "EAST"}, {&west, dir.File("west/shop/log.dat"), "WEST"}};
  for (Case& k : cases) {
    KeyedClient c(*k.desk->transport);
    ASSERT_EQ(c.Create(k.file, Spec()), st::kSuccess) << k.ref;
    ASSERT_EQ(c.Open(k.file, kLength), st::kSuccess);
    ASSERT_EQ(c.Insert(Rec(k.ref)), st::kSuccess);
  }
  // Read only after both files are made: had the sites shared a table, the second create would
  // have replaced the first one's record.
  for (Case& k : cases) {
    KeyedClient c(*k.desk->transport);
    ASSERT_EQ(c.Open(k.file, kLength), st::kSuccess) << k.ref;
    ASSERT_EQ(c.Read(12, 0), st::kSuccess);
    EXPECT_EQ(c.record, Rec(k.ref)) << "each site reads its own";
    EXPECT_EQ(c.Read(6, 0), st::kEndOfFile) << k.ref;
  }
}

}  // namespace
}  // namespace shiptab::testing

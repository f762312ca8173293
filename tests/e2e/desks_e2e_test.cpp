// Several desks on one data directory, as a shipping room meets them: two
// Unix users of one group each run the built shiptab in a real terminal
// (tmux) on the same data directory through one shared record manager
// (recmgr --shared GROUP). Both key packages into one log and see each
// other's; both update one entry and the second is told that it changed at
// the other desk; a finalisation is refused while the other desk has the
// log open and goes through once it has quit, every package in the history
// once. A user outside the group is refused by the record manager. With
// the PostgreSQL server programs installed, two record managers on one
// private cluster serve a desk each ("two machines"); one of them is killed
// mid-way and started again, and every package that was saved is in the
// log. The shared record managers serve the data directory as the user
// shiptab-recmgr, never as root. Needs root (it makes the users
// shiptab-desk1..3 and shiptab-recmgr and the group shiptab-desks when
// missing, and keeps them for the next run), useradd,
// runuser and tmux; everything else lives in the test's scratch directory.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/entry_session.h"
#include "e2e/tmux_session.h"
#include "support/pg_cluster.h"

namespace {

namespace fs = std::filesystem;
using shiptab::e2e::Capture;
using shiptab::e2e::HaveTmux;
using shiptab::e2e::Quote;
using shiptab::e2e::TmuxServer;
using shiptab::e2e::WaitUntil;
using shiptab::e2e::WriteZoneChart;

constexpr char kGroup[] = "shiptab-desks";
constexpr char kDesk1[] = "shiptab-desk1";
constexpr char kDesk2[] = "shiptab-desk2";
constexpr char kOutsider[] = "shiptab-desk3";
// The user the shared record manager serves as (never root).
constexpr char kRecmgrUser[] = "shiptab-recmgr";

// How long a screen, a socket or an exit is waited for.
constexpr std::chrono::seconds kPatience(15);

std::string Bin(const std::string& program) { return std::string(SHIPTAB_BIN_DIR) + "/" + program; }

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool InGroup(const std::string& user, const std::string& groupName) {
  const struct group* g = getgrnam(groupName.c_str());
  if (g == nullptr) return false;
  for (char** member = g->gr_mem; *member != nullptr; ++member)
    if (user == *member) return true;
  return false;
}

// Makes the group and the user when missing (a user of its own group, no
// home, no login shell) and sets the user's membership of `group`; "" when
// done, otherwise what failed.
std::string EnsureUser(const std::string& user, const std::string& group, bool member) {
  if (getgrnam(group.c_str()) == nullptr) Capture("groupadd " + Quote(group));
  if (getgrnam(group.c_str()) == nullptr) return "cannot make the group " + group;
  if (getpwnam(user.c_str()) == nullptr)
    Capture("useradd -M -U -d /nonexistent -s /usr/sbin/nologin " + Quote(user));
  if (getpwnam(user.c_str()) == nullptr) return "cannot make the user " + user;
  if (member && !InGroup(user, group)) Capture("usermod -aG " + Quote(group) + " " + Quote(user));
  if (!member && InGroup(user, group)) Capture("gpasswd -d " + Quote(user) + " " + Quote(group));
  if (InGroup(user, group) != member) return "cannot set the membership of " + user + " in " + group;
  return "";
}

// The users and the group as the tests need them; "" when done. Tried a
// few times: tests run side by side may be changing the user database at
// the same moment.
std::string EnsureDeskUsers() {
  std::string why;
  for (int attempt = 0; attempt < 10; ++attempt) {
    why = EnsureUser(kDesk1, kGroup, true);
    if (why.empty()) why = EnsureUser(kDesk2, kGroup, true);
    if (why.empty()) why = EnsureUser(kOutsider, kGroup, false);
    if (why.empty()) why = EnsureUser(kRecmgrUser, kGroup, false);
    if (why.empty()) return why;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return why;
}

// What stops these tests from running here, or "".
std::string MissingForDesks() {
  if (geteuid() != 0) return "running shiptab as other users needs root";
  for (const char* program : {"useradd", "groupadd", "usermod", "gpasswd", "runuser"})
    if (!HaveCommand(program)) return std::string(program) + " is not installed";
  if (!HaveTmux()) return "tmux is not installed";
  return EnsureDeskUsers();
}

// The built recmgr in the foreground as a child, its log in `logFile`.
pid_t StartRecmgr(const std::vector<std::string>& arguments, const fs::path& logFile) {
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* out = std::freopen(logFile.c_str(), "a", stdout);
    (void)out;
    dup2(STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> args = {Bin("recmgr"), "--foreground"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Ends a record manager started here: `signal`, then waits for it.
void StopRecmgr(pid_t& pid, int signal = SIGTERM) {
  if (pid <= 0) return;
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

// One desk: a tmux session running the built shiptab as `user` in `dir`
// through the record manager at `socket`; the shell keeps shiptab's exit
// status in a file.
class Desk {
 public:
  Desk(TmuxServer& tmux, std::string name) : tmux_(tmux), name_(std::move(name)) {}

  void Start(const std::string& user, const fs::path& dir, const std::string& socket) {
    std::error_code ignored;
    fs::remove(StatusFile(), ignored);
    const std::string command = "cd " + Quote(dir.string()) + " && runuser -u " + user +
                                " -- env SHIPTAB_RECMGR_SOCKET=" + Quote(socket) +
                                " SHIPTAB_RECMGR_OWNER=" + kRecmgrUser +
                                " SHIPTAB_NO_AUTOSTART=1 TERM=xterm " + Quote(Bin("shiptab")) +
                                "; echo $? > " + Quote(StatusFile()) + "; sleep 60";
    tmux_.Run("new-session -d -s " + name_ + " -x 80 -y 25 " + Quote(command));
  }
  std::string Screen() { return tmux_.Screen(name_); }
  bool WaitFor(const std::string& text) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, kPatience);
  }
  void Keys(const std::string& keys) { tmux_.Run("send-keys -t " + name_ + " " + keys); }
  void Text(const std::string& text) { tmux_.Run("send-keys -t " + name_ + " -l " + Quote(text)); }
  // Types `text` into the field whose help line is up, leaves it with
  // Enter, and waits for the help line of the next field.
  bool FieldThen(const std::string& text, const std::string& nextHelp) {
    if (!text.empty()) Text(text);
    Keys("Enter");
    return WaitFor(nextHelp);
  }
  // The main screen with the entry of `reference` on it.
  bool WaitForEntry(const std::string& reference) {
    return WaitUntil(
        [&] {
          const std::string screen = Screen();
          return screen.find("History: OFF") != std::string::npos &&
                 screen.find("Reference #  : " + reference + " ") != std::string::npos;
        },
        kPatience);
  }
  // Functions, Quit to DOS; true when shiptab ended with status 0.
  bool Quit() {
    Keys("f");
    if (!WaitFor("Quit to DOS")) return false;
    Keys("q");
    return WaitUntil([&] { return !ExitStatus().empty(); }, kPatience) && ExitStatus() == "0";
  }
  std::string ExitStatus() {
    std::ifstream in(StatusFile());
    std::string line;
    std::getline(in, line);
    return line;
  }
  // Ends the session and whatever runs in it.
  void Close() { tmux_.Run("kill-session -t " + name_); }
  const std::string& name() const { return name_; }

 private:
  std::string StatusFile() const { return (tmux_.dir() / ("status-" + name_)).string(); }
  TmuxServer& tmux_;
  std::string name_;
};

struct Package {
  const char* reference;
  const char* company;
  const char* attention;
  const char* zip;
  const char* weight;
};

// F8 and every field of the package typed in turn up to the weight.
::testing::AssertionResult TypePackage(Desk& desk, const Package& p) {
  desk.Keys("F8");
  if (!desk.WaitFor("Reference # -Unique number"))
    return ::testing::AssertionFailure() << desk.name() << ": F8 opens the entry form\n" << desk.Screen();
  const std::pair<std::string, const char*> fields[] = {
      {p.reference, "Company     -"}, {p.company, "Attention   -"},  {p.attention, "Address     -"},
      {"1 main st", "City        -"}, {"springfield", "State       -"}, {"il", "Zip Code    -"},
      {p.zip, "Residential -"},       {"n", "Zone        -"},          {"", "Weight      -"},
      {p.weight, "Oversize    -"}};
  for (const auto& [text, next] : fields)
    if (!desk.FieldThen(text, next))
      return ::testing::AssertionFailure() << desk.name() << ", package " << p.reference << ": after typing '"
                                           << text << "'\n" << desk.Screen();
  return ::testing::AssertionSuccess();
}

// The package typed in and saved with F10: the saved entry stands on the
// main screen.
::testing::AssertionResult KeyPackage(Desk& desk, const Package& p) {
  if (auto typed = TypePackage(desk, p); !typed) return typed;
  desk.Keys("F10");
  if (!desk.WaitForEntry(p.reference))
    return ::testing::AssertionFailure() << desk.name() << ", package " << p.reference
                                         << ": F10 saves it onto the main screen\n" << desk.Screen();
  return ::testing::AssertionSuccess();
}

// F1 with the reference: the entry found stands on the main screen.
::testing::AssertionResult GoToEntry(Desk& desk, const std::string& reference) {
  desk.Keys("F1");
  if (!desk.WaitFor("SEARCH SHIPTAB"))
    return ::testing::AssertionFailure() << "F1 opens the search box\n" << desk.Screen();
  desk.Text(reference);
  desk.Keys("Enter");
  if (!desk.WaitForEntry(reference))
    return ::testing::AssertionFailure() << "the search finds " << reference << "\n" << desk.Screen();
  return ::testing::AssertionSuccess();
}

// The rows of a CSV export whose first column is `reference`.
int RowsOf(const std::string& csv, const std::string& reference) {
  int rows = 0;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(reference + ",", 0) == 0) ++rows;
  return rows;
}

// The row of `reference` in a CSV export, "" when there is none.
std::string RowOf(const std::string& csv, const std::string& reference) {
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(reference + ",", 0) == 0) return line;
  return "";
}

// The scratch tree of a test: a tmux server of its own, a data directory
// of the group (mode 2770) with a zone chart, and the log of every record
// manager started; record managers started here are ended on the way out.
class DesksEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = MissingForDesks(); !missing.empty()) GTEST_SKIP() << missing;
    for (const char* program : {"shiptab", "recmgr", "shiptab-data"})
      ASSERT_TRUE(fs::exists(Bin(program))) << program;
    tmux_ = std::make_unique<TmuxServer>("desks");
    root_ = tmux_->dir();
    // The desk users pass through the scratch directory.
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    const struct group* g = getgrnam(kGroup);
    ASSERT_NE(g, nullptr);
    group_ = g->gr_gid;
    data_ = root_ / "data";
    ASSERT_TRUE(MakeGroupDirectory(data_));
    WriteZoneChart(data_ / "upszone.dat");
    ASSERT_EQ(chown((data_ / "upszone.dat").c_str(), 0, group_), 0);
    ASSERT_EQ(chmod((data_ / "upszone.dat").c_str(), 0660), 0);
  }
  void TearDown() override {
    if (tmux_) tmux_->KillServer();
    for (pid_t& pid : recmgrs_) StopRecmgr(pid);
  }

  bool MakeGroupDirectory(const fs::path& dir) {
    return mkdir(dir.c_str(), 0700) == 0 && chown(dir.c_str(), 0, group_) == 0 &&
           chmod(dir.c_str(), 02770) == 0;
  }
  // Starts a record manager with `arguments` on `socket`; its index in
  // recmgrs_, or -1 when the socket never came.
  int StartRecordManager(std::vector<std::string> arguments, const std::string& socket) {
    // A shared one serves the data directory as a user of its own; a
    // per-user one (root's, for shiptab-data) serves root alone.
    if (std::find(arguments.begin(), arguments.end(), "--shared") != arguments.end()) {
      arguments.insert(arguments.end(), {"--data", data_.string(), "--user", kRecmgrUser});
    }
    arguments.insert(arguments.end(), {"--socket", socket});
    recmgrs_.push_back(StartRecmgr(arguments, RecmgrLog()));
    const bool up = WaitUntil([&] { return fs::exists(socket); }, kPatience);
    return up ? static_cast<int>(recmgrs_.size()) - 1 : -1;
  }
  fs::path RecmgrLog() const { return root_ / "recmgr.log"; }
  // `shiptab-data ARGUMENTS` run by root in the data directory through the
  // record manager at `socket`; its output, its wait status into `status`.
  std::string Data(const std::string& socket, const std::string& arguments, int* status = nullptr) {
    return Capture("cd " + Quote(data_.string()) + " && env SHIPTAB_RECMGR_SOCKET=" + Quote(socket) +
                       " SHIPTAB_RECMGR_OWNER=" + kRecmgrUser + " " +
                       Quote(Bin("shiptab-data")) + " " + arguments,
                   status);
  }

  std::unique_ptr<TmuxServer> tmux_;
  fs::path root_, data_;
  gid_t group_ = 0;
  std::vector<pid_t> recmgrs_;
};

TEST_F(DesksEndToEnd, TwoDesksShareOneLogLoseNoUpdateAndFinaliseOnlyAlone) {
  const std::string socket = (root_ / "run" / "recmgr.sock").string();
  ASSERT_GE(StartRecordManager({"--shared", kGroup}, socket), 0) << FileBytes(RecmgrLog());
  Desk one(*tmux_, "desk1"), two(*tmux_, "desk2");
  one.Start(kDesk1, data_, socket);
  two.Start(kDesk2, data_, socket);
  ASSERT_TRUE(one.WaitFor("Pickup Record:")) << one.Screen();
  ASSERT_TRUE(two.WaitFor("Pickup Record:")) << two.Screen();

  // Both desks key packages into the one log.
  const Package packages[] = {{"A-101", "acme widgets", "john doe", "62701", "12"},
                              {"B-201", "bolt and nut", "mary roe", "61602", "7"},
                              {"A-102", "acme widgets", "jane doe", "62702", "3"},
                              {"B-202", "copper pipe", "sam poe", "60601", "20"}};
  ASSERT_TRUE(KeyPackage(one, packages[0]));
  ASSERT_TRUE(KeyPackage(two, packages[1]));
  ASSERT_TRUE(KeyPackage(one, packages[2]));
  ASSERT_TRUE(KeyPackage(two, packages[3]));

  // Each browses through the other's packages too, by reference.
  for (const char* reference : {"B-201", "A-102", "A-101"}) {
    two.Keys("F5");
    ASSERT_TRUE(two.WaitForEntry(reference)) << two.Screen();
  }
  for (const char* reference : {"B-201", "B-202"}) {
    one.Keys("F6");
    ASSERT_TRUE(one.WaitForEntry(reference)) << one.Screen();
  }

  // Both open A-101 for update; desk 1 saves first, desk 2 is told and
  // overwrites nothing.
  ASSERT_TRUE(GoToEntry(one, "A-101"));
  ASSERT_TRUE(two.WaitForEntry("A-101"));
  for (Desk* desk : {&one, &two}) {
    desk->Keys("f");
    ASSERT_TRUE(desk->WaitFor("Update Current Entry")) << desk->Screen();
    desk->Keys("u");
    ASSERT_TRUE(desk->WaitFor("Reference # -Unique number")) << desk->Screen();
    ASSERT_TRUE(desk->FieldThen("", "Company     -")) << desk->Screen();
  }
  ASSERT_TRUE(one.FieldThen("first desk co", "Attention   -")) << one.Screen();
  one.Keys("F10");
  ASSERT_TRUE(one.WaitForEntry("A-101")) << one.Screen();
  EXPECT_NE(one.Screen().find("Company      : FIRST DESK CO "), std::string::npos) << one.Screen();

  ASSERT_TRUE(two.FieldThen("second desk co", "Attention   -")) << two.Screen();
  two.Keys("F10");
  ASSERT_TRUE(two.WaitFor("This entry was changed at another desk.")) << two.Screen();
  two.Keys("Enter");
  ASSERT_TRUE(two.WaitFor("Company/Acc #: FIRST DESK CO ")) << "the stored entry is shown\n" << two.Screen();
  two.Keys("Escape");
  ASSERT_TRUE(two.WaitForEntry("A-101")) << two.Screen();
  EXPECT_NE(two.Screen().find("Company      : FIRST DESK CO "), std::string::npos) << two.Screen();

  int status = 0;
  const std::string logBefore = Data(socket, "export log", &status);
  ASSERT_EQ(status, 0) << logBefore;
  EXPECT_NE(RowOf(logBefore, "A-101").find(",FIRST DESK CO,"), std::string::npos) << logBefore;
  EXPECT_EQ(logBefore.find("SECOND DESK"), std::string::npos) << logBefore;

  // Print, Manifest at desk 1 while desk 2 has the log open: refused,
  // nothing printed, the log as it was.
  const bool printedBefore = fs::exists(data_ / "lpt1.prn");
  const std::string printBefore = FileBytes(data_ / "lpt1.prn");
  one.Keys("p");
  ASSERT_TRUE(one.WaitFor("Manifest - Current Pickup Record")) << one.Screen();
  one.Keys("m");
  ASSERT_TRUE(one.WaitFor("ENTER SHIPPING DATE")) << one.Screen();
  one.Keys("Enter");
  ASSERT_TRUE(one.WaitFor("SHIPTAB is open at another desk: finalise when")) << one.Screen();
  EXPECT_NE(one.Screen().find("the other desks have closed the log."), std::string::npos) << one.Screen();
  EXPECT_EQ(fs::exists(data_ / "lpt1.prn"), printedBefore);
  EXPECT_EQ(FileBytes(data_ / "lpt1.prn"), printBefore) << "nothing printed";
  EXPECT_EQ(Data(socket, "export log"), logBefore);
  EXPECT_FALSE(fs::exists(data_ / "upshist.dat"));
  one.Keys("Enter");
  ASSERT_TRUE(WaitUntil([&] { return one.Screen().find("WARNING") == std::string::npos; }, kPatience))
      << one.Screen();

  // Desk 2 quits; now desk 1 finalises.
  ASSERT_TRUE(two.Quit()) << two.Screen();
  one.Keys("p");
  ASSERT_TRUE(one.WaitFor("Manifest - Current Pickup Record")) << one.Screen();
  one.Keys("m");
  ASSERT_TRUE(one.WaitFor("ENTER SHIPPING DATE")) << one.Screen();
  one.Keys("Enter");
  ASSERT_TRUE(one.WaitFor("Finalize current SHIPTAB (Y/N)?")) << one.Screen();
  one.Keys("y");
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string screen = one.Screen();
        return screen.find("History: OFF") != std::string::npos &&
               screen.find("Reference #  :  ") != std::string::npos;
      },
      kPatience))
      << "the main screen with the empty log\n" << one.Screen();
  EXPECT_NE(FileBytes(data_ / "lpt1.prn").find("SHIPPING RECORD BOOK SUMMARY"), std::string::npos)
      << "the manifest was printed";

  const std::string history = Data(socket, "export history", &status);
  ASSERT_EQ(status, 0) << history;
  for (const Package& p : packages) EXPECT_EQ(RowsOf(history, p.reference), 1) << p.reference << "\n" << history;
  EXPECT_NE(RowOf(history, "A-101").find(",FIRST DESK CO,"), std::string::npos) << history;
  const std::string log = Data(socket, "export log", &status);
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "the header alone\n" << log;
  EXPECT_TRUE(one.Quit()) << one.Screen();
}

TEST_F(DesksEndToEnd, ADeskOutsideTheGroupIsRefusedByTheRecordManager) {
  const std::string socket = (root_ / "run" / "recmgr.sock").string();
  ASSERT_GE(StartRecordManager({"--shared", kGroup}, socket), 0) << FileBytes(RecmgrLog());
  // Let everyone reach the socket, so that only the record manager's own
  // check stands in the way.
  ASSERT_EQ(chmod((root_ / "run").c_str(), 02755), 0);
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  const passwd* outsider = getpwnam(kOutsider);
  ASSERT_NE(outsider, nullptr);
  const uid_t uid = outsider->pw_uid;
  const fs::path own = root_ / "outsider";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(chown(own.c_str(), uid, outsider->pw_gid), 0);

  Desk desk(*tmux_, "outsider");
  desk.Start(kOutsider, own, socket);
  ASSERT_TRUE(desk.WaitFor("The RECORD MANAGER is NOT active!")) << desk.Screen();
  desk.Keys("Enter");
  ASSERT_TRUE(WaitUntil([&] { return !desk.ExitStatus().empty(); }, kPatience)) << desk.Screen();
  EXPECT_NE(desk.ExitStatus(), "0");
  const std::string log = FileBytes(RecmgrLog());
  EXPECT_NE(log.find("refused a client of uid " + std::to_string(uid) + " "), std::string::npos) << log;
  EXPECT_NE(log.find("not a member of the group shiptab-desks"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(own / "shiptab.dat")) << "no keyed file was made for it";
}

// A member plants the lock file as a dangling link or as a file of mode
// 000: a desk started now refuses with the box naming the file instead of
// running without the lock, and makes no data file.
TEST_F(DesksEndToEnd, ADeskRefusesAPlantedLockFileAndMakesNothing) {
  const std::string socket = (root_ / "run" / "recmgr.sock").string();
  ASSERT_GE(StartRecordManager({"--shared", kGroup}, socket), 0) << FileBytes(RecmgrLog());
  const fs::path lock = data_ / "shiptab.lck";
  const std::pair<const char*, std::function<void()>> plants[] = {
      {"a dangling link", [&] { fs::create_symlink(root_ / "nowhere", lock); }},
      {"mode 000", [&] {
         std::ofstream(lock).put('\n');
         ASSERT_EQ(chmod(lock.c_str(), 0), 0);
       }},
  };
  int round = 0;
  for (const auto& [what, plant] : plants) {
    SCOPED_TRACE(what);
    fs::remove(lock);
    plant();
    Desk desk(*tmux_, "planted" + std::to_string(++round));
    desk.Start(kDesk1, data_, socket);
    ASSERT_TRUE(desk.WaitFor("The lock file shiptab.lck of this directory")) << desk.Screen();
    EXPECT_NE(desk.Screen().find("cannot be used:"), std::string::npos) << desk.Screen();
    desk.Keys("Enter");
    ASSERT_TRUE(WaitUntil([&] { return !desk.ExitStatus().empty(); }, kPatience)) << desk.Screen();
    EXPECT_NE(desk.ExitStatus(), "0");
    EXPECT_FALSE(fs::exists(data_ / "shiptab.dat")) << "the desk made no data file";
    EXPECT_FALSE(fs::exists(root_ / "nowhere")) << "nothing made through the link";
    desk.Close();
  }
}

TEST_F(DesksEndToEnd, TwoMachinesOnOnePostgresDatabaseKeepEverySavedPackage) {
  std::string reason;
  shiptab::testing::PostgresCluster* cluster = shiptab::testing::PostgresCluster::Shared(reason);
  if (cluster == nullptr) GTEST_SKIP() << reason;
  const std::string url = cluster->conninfo();
  // The record managers run as their own user: the server's socket is theirs to reach.
  ASSERT_EQ(chmod(cluster->socketDirectory().c_str(), 0711), 0);
  const std::string site = "desks_" + std::to_string(getpid());
  const std::vector<std::string> database = {"--shared", kGroup, "--database", url, "--site", site};
  const std::string socketA = (root_ / "a" / "recmgr.sock").string();
  const std::string socketB = (root_ / "b" / "recmgr.sock").string();
  int a = StartRecordManager(database, socketA);
  ASSERT_GE(a, 0) << FileBytes(RecmgrLog());
  ASSERT_GE(StartRecordManager(database, socketB), 0) << FileBytes(RecmgrLog());

  Desk one(*tmux_, "desk1"), two(*tmux_, "desk2");
  one.Start(kDesk1, data_, socketA);
  ASSERT_TRUE(one.WaitFor("Pickup Record:")) << one.Screen();
  two.Start(kDesk2, data_, socketB);
  ASSERT_TRUE(two.WaitFor("Pickup Record:")) << two.Screen();
  ASSERT_TRUE(KeyPackage(one, {"P-1", "acme widgets", "john doe", "62701", "12"}));
  ASSERT_TRUE(KeyPackage(two, {"P-2", "bolt and nut", "mary roe", "61602", "7"}));
  ASSERT_TRUE(KeyPackage(one, {"P-3", "acme widgets", "jane doe", "62702", "3"}));

  // Machine A's record manager dies with desk 1's form half typed; desk 2
  // goes on through machine B.
  StopRecmgr(recmgrs_[static_cast<size_t>(a)], SIGKILL);
  ASSERT_TRUE(KeyPackage(two, {"P-4", "copper pipe", "sam poe", "60601", "20"}));
  const Package p5{"P-5", "delta co", "ann lee", "62703", "4"};
  ASSERT_TRUE(TypePackage(one, p5));
  one.Keys("F10");
  EXPECT_TRUE(one.WaitFor("This record has NOT been saved!")) << "no record manager answers\n" << one.Screen();

  // Started again; desk 1 starts again too and keys its package once more.
  ASSERT_GE(StartRecordManager(database, socketA), 0) << FileBytes(RecmgrLog());
  one.Close();
  one.Start(kDesk1, data_, socketA);
  ASSERT_TRUE(one.WaitFor("Pickup Record:")) << one.Screen();
  ASSERT_TRUE(KeyPackage(one, p5));
  ASSERT_TRUE(KeyPackage(two, {"P-6", "eagle inc", "tom fox", "62704", "9"}));
  ASSERT_TRUE(one.Quit()) << one.Screen();
  ASSERT_TRUE(two.Quit()) << two.Screen();

  // A third record manager on the database reads the log: every package
  // saved, once.
  const std::string socketC = (root_ / "c" / "recmgr.sock").string();
  ASSERT_GE(StartRecordManager({"--database", url, "--site", site}, socketC), 0) << FileBytes(RecmgrLog());
  int status = 0;
  const std::string log = Data(socketC, "export log", &status);
  ASSERT_EQ(status, 0) << log;
  for (const char* reference : {"P-1", "P-2", "P-3", "P-4", "P-5", "P-6"})
    EXPECT_EQ(RowsOf(log, reference), 1) << reference << "\n" << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7) << "the header and six packages\n" << log;
  EXPECT_NE(RowOf(log, "P-5").find(",DELTA CO,"), std::string::npos) << log;
}

}  // namespace

// The watched folder of orders. In the test's own process: a file taken is
// imported and moved to done/, the same file found again (a stop before the
// move) is only moved, under a suffixed name; a refused file goes to
// failed/ with its errors beside it; a link is not followed. As programs:
// shiptab-data watch with a real record manager takes a file renamed into
// the folder and one written there, and stops on SIGTERM; a file that
// arrives during a finalisation waits and is taken after it; killed with
// SIGKILL at random moments again and again while files arrive, and
// started again each time, it leaves every file's entries in the log
// exactly once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "desk/desk_lock.h"
#include "desk/entry_files.h"
#include "desk/reference_number.h"
#include "desk/chart_reading.h"
#include "exchange/csv_reader.h"
#include "exchange/imported_files.h"
#include "exchange/order_watch.h"
#include "exchange_fixture.h"
#include "records/record_manager_autostart.h"

namespace shiptab {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "REFERENCE,NAME,ADDRESS,CITY,STATE,ZIP,LBS\r\n";

// An order file of `rows` rows without references, named F<file> R<row>.
std::string OrderFile(int file, int rows) {
  std::string csv = kHeader;
  for (int row = 1; row <= rows; ++row)
    csv += ",F" + std::to_string(file) + " R" + std::to_string(row) + ",1 MAIN ST,SPRINGFIELD,IL,62701,5\r\n";
  return csv;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class OrderWatchTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    WriteSampleCharts();
    ShipperSettings settings = ReadSettings();
    SetDefaultReference(settings, 5000);
    FixedRecordFile(kSettingsFileName, sizeof settings).Write(1, &settings);
    fs::create_directory("orders");
    fs::create_directory("staging");
    ASSERT_TRUE(PrepareOrderFolder("orders").ok());
  }

  // Written aside and renamed into the folder, as an order system does.
  static void Deliver(const std::string& name, const std::string& csv) {
    WriteText("staging/" + name, csv);
    fs::rename("staging/" + name, "orders/" + name);
  }

  static int LogSize() {
    std::string file = kLogFileName;
    OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
    ShipmentEntry e = BlankEntry();
    std::string key(11, ' ');
    int n = 0;
    for (GetByKeyword(file, kReferenceKey, e, key, "", "LO"); RecordManagerStatus == 0;
         GetByKeyword(file, kReferenceKey, e, key, "", "NX"))
      ++n;
    CloseKeyedFile(file);
    return n;
  }
};

TEST_F(OrderWatchTest, AFileIsImportedOnceAndAFileFoundAgainIsOnlyMoved) {
  Deliver("monday.csv", OrderFile(1, 3));
  OrderFileReport report = TakeOrderFile("orders", "monday.csv", false);
  EXPECT_EQ(report.fate, OrderFileFate::kImported);
  EXPECT_EQ(report.message,
            "monday.csv: 3 shipments added to the log, charges 26.25; references given: 5000 to 5002; moved to "
            "done/monday.csv");
  EXPECT_TRUE(fs::exists("orders/done/monday.csv"));
  EXPECT_FALSE(fs::exists("orders/monday.csv"));
  EXPECT_EQ(LogSize(), 3);

  // The same file again, as after a stop between the import and the move.
  Deliver("monday.csv", OrderFile(1, 3));
  report = TakeOrderFile("orders", "monday.csv", false);
  EXPECT_EQ(report.fate, OrderFileFate::kAlreadyImported);
  EXPECT_EQ(report.message, "monday.csv: imported before; moved to done/monday-1.csv");
  EXPECT_TRUE(fs::exists("orders/done/monday-1.csv"));
  EXPECT_EQ(LogSize(), 3);

  // Other content under the same name is another file.
  Deliver("monday.csv", OrderFile(2, 1));
  EXPECT_EQ(TakeOrderFile("orders", "monday.csv", false).fate, OrderFileFate::kImported);
  EXPECT_EQ(LogSize(), 4);

  ImportedFiles imported;
  ASSERT_TRUE(imported.Open().ok());
  Result<ImportedFileRecord> record = imported.Find(IdentifyFile("monday.csv", OrderFile(1, 3)));
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->entries.get(), 3);
  EXPECT_EQ(record->charges.get(), Cents(2625));
  EXPECT_GT(record->importedAt.get(), 0);
}

TEST_F(OrderWatchTest, ARefusedFileGoesToFailedWithItsErrorsAndNothingIsImported) {
  Deliver("bad.csv", kHeader + ",A,1 MAIN ST,X,IL,62701,5\r\n,B,1 MAIN ST,X,IL,00123,5\r\n");
  OrderFileReport report = TakeOrderFile("orders", "bad.csv", false);
  EXPECT_EQ(report.fate, OrderFileFate::kRefused);
  EXPECT_EQ(report.message,
            "bad.csv: refused, nothing imported; moved to failed/bad.csv (refusals in failed/bad.csv.errors.txt)");
  EXPECT_EQ(ReadText("orders/failed/bad.csv.errors.txt"),
            "line 3, ZIP: ZIP 00123 is not in the zone chart\nbad.csv: 1 line refused; nothing was written\n");
  EXPECT_EQ(LogSize(), 0);

  // With --skip-bad the good row goes in; the file is done, its refusals beside it.
  Deliver("bad.csv", kHeader + ",A,1 MAIN ST,X,IL,62701,5\r\n,B,1 MAIN ST,X,IL,00123,5\r\n");
  report = TakeOrderFile("orders", "bad.csv", true);
  EXPECT_EQ(report.fate, OrderFileFate::kPartlyImported);
  EXPECT_EQ(ReadText("orders/done/bad.csv.errors.txt"),
            "line 3, ZIP: ZIP 00123 is not in the zone chart\nbad.csv: 1 line refused and not imported\n");
  EXPECT_EQ(LogSize(), 1);

  // A link is not followed: refused, the file it names untouched.
  WriteText("secret.csv", OrderFile(3, 1));
  fs::create_symlink(fs::absolute("secret.csv"), "orders/link.csv");
  report = TakeOrderFile("orders", "link.csv", false);
  EXPECT_EQ(report.fate, OrderFileFate::kRefused);
  EXPECT_EQ(ReadText("orders/failed/link.csv.errors.txt"), "link.csv: a symbolic link, not an order file\n");
  EXPECT_EQ(LogSize(), 1);
  EXPECT_EQ(TakeOrderFile("orders", "gone.csv", false).fate, OrderFileFate::kGone);
  EXPECT_FALSE(IsOrderFileName(".hidden.csv"));
  EXPECT_TRUE(IsOrderFileName("ORDERS.CSV"));
  EXPECT_FALSE(IsOrderFileName("orders.csv.tmp"));
}

// A member of the group may replace done/ or failed/ by a link to a folder
// elsewhere: nothing is moved or written there, the file stays.
TEST_F(OrderWatchTest, AFolderReplacedByALinkReceivesNothing) {
  fs::create_directory("elsewhere");
  for (const char* folder : {"failed", "done"}) {
    SCOPED_TRACE(folder);
    fs::remove_all(std::string("orders/") + folder);
    fs::create_symlink(fs::absolute("elsewhere"), std::string("orders/") + folder);
    const bool good = std::string(folder) == "done";
    Deliver("order.csv", good ? OrderFile(1, 1) : kHeader + ",A,1 MAIN ST,X,IL,00123,5\r\n");
    OrderFileReport report = TakeOrderFile("orders", "order.csv", false);
    EXPECT_EQ(report.fate, OrderFileFate::kLeft) << report.message;
    EXPECT_TRUE(fs::is_empty("elsewhere"));
    EXPECT_TRUE(fs::exists("orders/order.csv"));
    fs::remove("orders/order.csv");
  }
}

// A record manager and watchers as separate programs, in the test's
// directory; the test itself makes no keyed-file request.
class WatchProgramTest : public OrderWatchTest {
 protected:
  void SetUp() override {
    OrderWatchTest::SetUp();
    fs::create_directory("sock");
    fs::permissions("sock", fs::perms::owner_all);
    socket_ = fs::absolute("sock/recmgr.sock").string();
    setenv("SHIPTAB_RECMGR_SOCKET", socket_.c_str(), 1);
    recmgr_ = Spawn({std::string(SHIPTAB_BIN_DIR) + "/recmgr", "--foreground"}, "recmgr.log");
    ASSERT_TRUE(WaitFor([&] { return SomethingListensOn(socket_); }));
  }
  void TearDown() override {
    for (pid_t pid : {watcher_, recmgr_}) {
      if (pid <= 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    OrderWatchTest::TearDown();
  }

  static pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(fd, 2);
      dup2(fd, 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return pid;
  }
  void StartWatcher() {
    logSeen_ = ReadText("watch.log").size();
    watcher_ = Spawn({std::string(SHIPTAB_BIN_DIR) + "/shiptab-data", "watch", "orders"}, "watch.log");
  }
  // Waits until the watcher started last says it watches (its stop signals
  // are taken from then on).
  bool WatcherWatches() {
    return WaitFor([&] { return ReadText("watch.log").find("shiptab-data: watching ", logSeen_) != std::string::npos; });
  }
  // Ends the watcher with `signal`; its exit status, or -1 when killed.
  int StopWatcher(int signal) {
    kill(watcher_, signal);
    int status = 0;
    waitpid(watcher_, &status, 0);
    watcher_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The NAME of every entry in the log, through shiptab-data export log.
  std::vector<std::string> LoggedNames() {
    const std::string command = std::string(SHIPTAB_BIN_DIR) + "/shiptab-data export log -o log.csv";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const CsvReadResult csv = ParseCsv(ReadText("log.csv"));
    std::vector<std::string> names;
    for (size_t i = 1; i < csv.rows.size(); ++i) names.push_back(csv.rows[i].fields[1]);
    return names;
  }

  static size_t FilesIn(const std::string& folder, const std::string& ending = ".csv") {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().string().ends_with(ending)) ++n;
    return n;
  }

  std::string socket_;
  pid_t recmgr_ = -1, watcher_ = -1;
  size_t logSeen_ = 0;  // the length of watch.log when the last watcher started
};

TEST_F(WatchProgramTest, TakesAFileRenamedInAndOneWrittenThereAndStopsOnSigterm) {
  StartWatcher();
  Deliver("a.csv", OrderFile(1, 2));
  ASSERT_TRUE(WaitFor([] { return fs::exists("orders/done/a.csv"); })) << ReadText("watch.log");
  WriteText("orders/b.csv", kHeader + ",X,1 MAIN ST,X,ZZ,62701,5\r\n");  // closed after writing
  ASSERT_TRUE(WaitFor([] { return fs::exists("orders/failed/b.csv"); })) << ReadText("watch.log");
  EXPECT_EQ(ReadText("orders/failed/b.csv.errors.txt"),
            "line 2, STATE: \"ZZ\" is not a US state code (a Canadian province is written out)\n"
            "b.csv: 1 line refused; nothing was written\n");
  ASSERT_TRUE(WatcherWatches());
  EXPECT_EQ(StopWatcher(SIGTERM), 0);
  EXPECT_EQ(LoggedNames(), (std::vector<std::string>{"F1 R1", "F1 R2"}));
  const std::string log = ReadText("watch.log");
  EXPECT_NE(log.find("a.csv: 2 shipments added to the log, charges 17.50; references given: 5000 to 5001; "
                     "moved to done/a.csv"),
            std::string::npos)
      << log;
}

TEST_F(WatchProgramTest, AFileThatArrivesDuringAFinalisationIsTakenWhenItHasEnded) {
  DeskLock finalisation;  // a desk finalising its pickup has the directory to itself
  ASSERT_EQ(finalisation.TryExclusive(), DeskLock::Result::kTaken);
  StartWatcher();
  Deliver("a.csv", OrderFile(1, 2));
  ASSERT_TRUE(WaitFor([] {
    return ReadText("watch.log").find("a.csv: A pickup is being finalized at another desk.") != std::string::npos;
  })) << ReadText("watch.log");
  EXPECT_TRUE(fs::exists("orders/a.csv"));
  finalisation.Release();
  ASSERT_TRUE(WaitFor([] { return fs::exists("orders/done/a.csv"); })) << ReadText("watch.log");
  EXPECT_EQ(StopWatcher(SIGTERM), 0);
  EXPECT_EQ(LoggedNames(), (std::vector<std::string>{"F1 R1", "F1 R2"}));
}

TEST_F(WatchProgramTest, KilledAtRandomMomentsAndStartedAgainItImportsEveryFileExactlyOnce) {
  constexpr int kFiles = 20, kRows = 150;
  std::mt19937 random(20270102);
  std::uniform_int_distribution<int> pause(0, 40);
  int delivered = 0;
  for (int round = 0; round < 24; ++round) {
    StartWatcher();
    for (int i = 0; i < 1 + round % 2 && delivered < kFiles; ++i) {
      ++delivered;
      Deliver("day" + std::to_string(delivered) + ".csv", OrderFile(delivered, kRows));
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    EXPECT_EQ(StopWatcher(SIGKILL), -1);
  }
  while (delivered < kFiles) {
    ++delivered;
    Deliver("day" + std::to_string(delivered) + ".csv", OrderFile(delivered, kRows));
  }
  StartWatcher();
  ASSERT_TRUE(WatcherWatches()) << ReadText("watch.log");
  ASSERT_TRUE(WaitFor([&] { return FilesIn("orders") == 0 && FilesIn("orders/done") == kFiles; },
                      std::chrono::seconds(60)))
      << ReadText("watch.log");
  EXPECT_EQ(StopWatcher(SIGTERM), 0);

  std::map<std::string, int> seen;
  for (const std::string& name : LoggedNames()) ++seen[name];
  EXPECT_EQ(seen.size(), static_cast<size_t>(kFiles * kRows));
  for (int file = 1; file <= kFiles; ++file)
    for (int row = 1; row <= kRows; ++row)
      EXPECT_EQ(seen["F" + std::to_string(file) + " R" + std::to_string(row)], 1) << file << " " << row;
  EXPECT_EQ(FilesIn("orders/failed"), 0u) << ReadText("watch.log");
  const std::string log = ReadText("watch.log");
  int again = 0;
  for (size_t at = log.find("imported before"); at != std::string::npos; at = log.find("imported before", at + 1))
    ++again;
  RecordProperty("files found again after a kill", again);
}

}  // namespace
}  // namespace shiptab

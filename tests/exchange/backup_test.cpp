// Backups through the real record manager: taken while another client keys
// entries in transactions, cut short by SIGKILL, checked on damaged copies,
// and restored into an empty directory that then serves the same records.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

#include "desk/entry_files.h"
#include "exchange/backup_files.h"
#include "exchange/partial_folder.h"
#include "exchange/exchange_fixture.h"
#include "exchange/verify.h"
#include "print/finalisation.h"
#include "support/entries.h"
#include "support/pg_cluster.h"

namespace shiptab {
namespace {

namespace fs = std::filesystem;
using testing::PostgresCluster;

// Wrapping one name in string_view makes this compare the characters and not two pointers, so
// changing one of the two constants alone stops the build.
static_assert(std::string_view(kFinalisationJournalFile) == kFinalisationJournalName);

// recmgr --foreground on a socket of the test's own.
class RecmgrProcess {
 public:
  // `database`: a PostgreSQL connection string, or "" for SQLite files.
  explicit RecmgrProcess(const std::string& socketPath, const std::string& database = "")
      : socketPath_(socketPath) {
    // The path is built before fork, so the child has only its own setup left to do before it
    // becomes recmgr.
    const std::string binary = std::string(SHIPTAB_BIN_DIR) + "/recmgr";
    pid_ = fork();
    if (pid_ == 0) {
      // The kernel kills recmgr when the thread that forked it ends, so a test program that
      // crashes before the destructor runs leaves no record manager behind.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // Set in the child only: the caller's own SHIPTAB_RECMGR_SOCKET stays as it was, which lets
      // a second RecmgrProcess run beside the first on another socket.
      setenv("SHIPTAB_RECMGR_SOCKET", socketPath_.c_str(), 1);
      if (database.empty()) {
        execl(binary.c_str(), binary.c_str(), "--foreground", static_cast<char*>(nullptr));
      } else {
        execl(binary.c_str(), binary.c_str(), "--foreground", "--database", database.c_str(),
              static_cast<char*>(nullptr));
      }
      // Reached only when execl failed. _exit skips the exit handlers and the stdio buffers copied
      // from the test program, which would otherwise run or be written a second time.
      _exit(127);
    }
    // Polls until recmgr takes connections, for ten seconds at most. Running out of time is not
    // reported here, so whoever creates one asserts Accepting() before using it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && !Accepting()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // SIGKILL gives recmgr no chance to close down by itself. waitpid then reaps it, so the process
  // is gone by the time the destructor returns.
  ~RecmgrProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Probes with a connection that is closed at once. It is true only while something listens on
  // the path; a socket file left without a listener refuses the connection.
  bool Accepting() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }

 private:
  std::string socketPath_;
  pid_t pid_ = -1;
};

// The fixture gives each test its own recmgr, socket and data directory, and makes that data
// directory current. The helpers use bare file names, so the current directory decides which data
// they and shiptab-data work on; a test that changes it must change back before it means the first
// directory again.
class BackupTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    if (const char* tmpdir = std::getenv("TMPDIR")) tmpdir_ = tmpdir;
    base_ = directory();
    // The variable serves both sides: this process reads its socket from it, and each shiptab-data
    // that Run starts inherits it. It has to be set before the transport is chosen below.
    setenv("SHIPTAB_RECMGR_SOCKET", (base_ + "/sock/recmgr.sock").c_str(), 1);
    recmgr_ = std::make_unique<RecmgrProcess>(base_ + "/sock/recmgr.sock");
    ASSERT_TRUE(recmgr_->Accepting()) << "recmgr did not come up";
    seams_.UseTransport(nullptr);  // the socket
    data_ = base_ + "/data";
    fs::create_directory(data_);
    ASSERT_EQ(chdir(data_.c_str()), 0);
  }
  void TearDown() override {
    // TMPDIR as it was: a test may point it into its own directory.
    if (tmpdir_) {
      setenv("TMPDIR", tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // The files are closed while recmgr still answers; once the connection is dropped and the
    // process killed, there is nobody to take the close.
    CloseAllKeyedFiles();
    seams_.UseTransport(nullptr);  // lets go of the connection before recmgr ends
    recmgr_.reset();
    ExchangeTest::TearDown();
  }

  // A data directory with charts, settings, customers and `entries` log entries.
  void FillDataDirectory(int entries) {
    WriteSampleCharts();
    WriteCustomers({Customer("1001", "ANN SMITH", "ACME", "IL", "62701", 4, false),
                    Customer("1002", "BOB JONES", "", "NY", "10001", 8, true)});
    InsertEntries(1, entries);
  }

  // Keys the entries first to first + count - 1 into the log of the current directory, creating
  // the log if it is absent: InsertEntries(121, 1) adds number 121 alone. The log is closed again
  // at the end, so verify does not find it in use.
  static void InsertEntries(int first, int count) {
    std::string log = kLogFileName;
    if (!fs::exists(log)) CreateLogFile(log);
    OpenKeyedFile(log, 0, kShipmentEntrySize, kShipmentEntrySize);
    ASSERT_EQ(RecordManagerStatus, 0);
    for (int i = first; i < first + count; ++i) {
      ShipmentEntry e = AddressedEntry(std::to_string(i), "RECEIVER " + std::to_string(i), "COMPANY");
      std::string key(255, ' ');
      InsertRecord(log, kReferenceKey, e, key, kShipmentEntrySize);
      ASSERT_EQ(RecordManagerStatus, 0) << i;
    }
    CloseKeyedFile(log);
  }

  // Runs shiptab-data in the current directory.
  int Run(const std::string& args) {
    // Returns the exit status and leaves the output in out_ and err_. The next Run replaces both,
    // so text needed later must be copied first.
    return RunCapturing(std::string(SHIPTAB_BIN_DIR) + "/shiptab-data " + args, base_);
  }

  // The directory entered exports the log and the customers of the first
  // `entries` entries keyed, as a directory they were keyed into does.
  void ExpectServesKeyedEntries(int64_t entries) {
    ASSERT_EQ(Run("export log"), 0) << err_;
    const std::string restoredLog = out_;
    ASSERT_EQ(Run("export customers"), 0) << err_;
    const std::string restoredCustomers = out_;
    // This call makes the new directory "expected" current and leaves it so; a caller that goes on
    // with the restored directory has to enter it again.
    const auto [expectedLog, expectedCustomers] = ExportsOfKeyedEntries("expected", entries);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two whole
    // logs.
    EXPECT_TRUE(expectedLog == restoredLog) << "the restored log differs from the entries keyed";
    EXPECT_EQ(expectedCustomers, restoredCustomers);
  }

  // Counts straight from the SQLite file, read-only and without the record manager. Any step that
  // fails leaves -1, which the callers' check for more than 7 entries turns into a failure.
  static int64_t RecordsIn(const std::string& path) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM shiptab_records", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      count = sqlite3_column_int64(statement, 0);
    }
    // The statement goes before the connection, since sqlite3_close refuses while a statement is
    // outstanding. Both calls accept null, so the failed paths need no branch of their own.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
  }

  // A new empty directory beside the data directory, made current.
  std::string EnterEmpty(const std::string& name) {
    const std::string dir = base_ + "/" + name;
    // An existing directory is no error here, so the directory is empty only if the name has not
    // been used before in the same test.
    fs::create_directory(dir);
    // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that return
    // void.
    EXPECT_EQ(chdir(dir.c_str()), 0);
    return dir;
  }

  // The log and customer exports of a new directory `name` holding what
  // FillDataDirectory(7) and then `keyed` entries of a Keyer put in.
  std::pair<std::string, std::string> ExportsOfKeyedEntries(const std::string& name, int64_t keyed) {
    EnterEmpty(name);
    WriteCustomers({Customer("1001", "ANN SMITH", "ACME", "IL", "62701", 4, false),
                    Customer("1002", "BOB JONES", "", "NY", "10001", 8, true)});
    InsertEntries(1, 7);
    std::string log = kLogFileName;
    OpenKeyedFile(log, 0, kShipmentEntrySize, kShipmentEntrySize);
    for (int64_t i = 0; i < keyed; ++i) {
      // Numbers from 100000 and the same texts as Keyer::Run writes. The two must change together,
      // or the exports compared in ExpectServesKeyedEntries can no longer be equal.
      ShipmentEntry e = AddressedEntry(std::to_string(100000 + i), "KEYED", "COMPANY");
      std::string key(255, ' ');
      InsertRecord(log, kReferenceKey, e, key, kShipmentEntrySize);
      EXPECT_EQ(RecordManagerStatus, 0);
    }
    CloseAllKeyedFiles();
    EXPECT_EQ(Run("export log"), 0) << err_;
    std::string logText = out_;
    EXPECT_EQ(Run("export customers"), 0) << err_;
    return {logText, out_};
  }

  // The hidden partial folders in `dir`.
  static std::vector<std::string> PartialsIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      if (name.find(".shiptab-partial-") != std::string::npos) names.push_back(name);
    }
    // A directory is listed in no particular order; sorting lets the result be compared with an
    // expected vector.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string base_, data_;
  // Without a value when TMPDIR was not set at all, which TearDown answers with unsetenv and not
  // with an empty value.
  std::optional<std::string> tmpdir_;
  std::unique_ptr<RecmgrProcess> recmgr_;
};

// Another client keying entries in transactions of 50, without a pause,
// through a connection of its own.
class Keyer {
 public:
  explicit Keyer(const std::string& dir) : thread_([this, dir] { Run(dir); }) {}
  ~Keyer() { Stop(); }
  // The flag is looked at only between transactions, so the one under way is finished first. After
  // the join, committed() and failure() no longer change. A second call, such as the destructor's
  // after a test's own, finds nothing to join.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Counts transactions, not entries: 20 means 1000 entries keyed.
  int committed() const { return committed_; }
  // The first status other than 0 that a call returned, after which the thread has ended. Loops
  // that wait for committed() must look at this too, or they would wait for ever.
  int16_t failure() const { return failure_; }

 private:
  void Run(const std::string& dir) {
    std::unique_ptr<RecordManagerTransport> transport = MakeSocketTransport();
    uint8_t block[kPositionBlockSize] = {};
    std::string name = dir + "/" + kLogFileName;
    // The buffer starts as zeros, so the path copied into it ends in a zero byte as long as it is
    // shorter than 255 characters.
    std::vector<uint8_t> key(255, 0);
    std::memcpy(key.data(), name.data(), name.size());
    uint16_t length = 0;
    if ((failure_ = transport->Call(0, block, nullptr, length, key.data(), 255, 0)) != 0) return;
    // The number runs on across transactions and never starts again, so the entries in the log are
    // an unbroken run from 100000. That is what lets a test rebuild the same log from a count
    // alone.
    for (int next = 100000; !stop_;) {
      length = 0;
      if ((failure_ = transport->Call(19, block, nullptr, length, key.data(), 255, 0)) != 0) return;
      for (int i = 0; i < 50; ++i, ++next) {
        ShipmentEntry e = AddressedEntry(std::to_string(next), "KEYED", "COMPANY");
        length = kShipmentEntrySize;
        if ((failure_ = transport->Call(2, block, &e, length, key.data(), 255, 0)) != 0) return;
      }
      length = 0;
      if ((failure_ = transport->Call(20, block, nullptr, length, key.data(), 255, 0)) != 0) return;
      // Raised only after the call that ends the batch has returned 0, so the count never includes
      // a transaction still open.
      ++committed_;
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> committed_{0};
  std::atomic<int16_t> failure_{0};
  // Declared last on purpose of order: members are initialised in the order of declaration, and
  // the thread starts at once and reads the three above.
  std::thread thread_;
};

TEST_F(BackupTest, TakenWhileAnotherClientKeysHoldsWholeTransactionsAndRestoresTheSameRecords) {
  FillDataDirectory(7);
  CloseAllKeyedFiles();
  Keyer keyer(data_);
  while (keyer.committed() < 20 && keyer.failure() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Without the word "backup" the path is a usage error, status 2, as opposed to the 1 of a
  // command that was understood and refused.
  ASSERT_EQ(Run(base_ + "/b1"), 2) << "backup needs its word";
  ASSERT_EQ(Run("backup " + base_ + "/b1"), 0) << err_;
  // Read after the backup has ended; the 50 milliseconds that follow must bring at least one more
  // commit, or the backup has left the other client stuck.
  const int before = keyer.committed();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  keyer.Stop();
  ASSERT_EQ(keyer.failure(), 0);
  EXPECT_GT(keyer.committed(), before) << "the keying went on after the backup";
  EXPECT_NE(out_.find("the record manager was held"), std::string::npos) << out_;

  const int64_t entries = RecordsIn(base_ + "/b1/" + kLogFileName);
  ASSERT_GT(entries, 7);
  // The 7 entries of FillDataDirectory come off first. 1057 entries leave 1050, which is 21 whole
  // transactions; 1060 would leave 1053 and a remainder of 3, a transaction caught halfway.
  EXPECT_EQ((entries - 7) % 50, 0) << entries << " entries: part of a transaction";
  EXPECT_EQ(VerifyDirectory(base_ + "/b1"), std::vector<std::string>{});
  for (const char* name : {"MANIFEST", "upscust.dat", "upszone.dat", "upsrates.dat", "upsshipr.dat"}) {
    EXPECT_TRUE(fs::exists(base_ + "/b1/" + std::string(name))) << name;
  }
  EXPECT_EQ(fs::status(base_ + "/b1/upscust.dat").permissions() & fs::perms::others_all, fs::perms::none);

  // The restored directory serves what the backup holds: the first entries
  // keyed, in whole transactions.
  EnterEmpty("restored");
  ASSERT_EQ(Run("restore " + base_ + "/b1"), 0) << err_;
  // An ASSERT that fails inside the helper only returns from the helper; this wrapper ends the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(ExpectServesKeyedEntries(entries - 7));

  // A restore refuses a directory that holds data.
  ASSERT_EQ(chdir((base_ + "/restored").c_str()), 0);
  EXPECT_EQ(Run("restore " + base_ + "/b1"), 1);
  EXPECT_NE(err_.find("holds data"), std::string::npos) << err_;
}

TEST_F(BackupTest, CutShortBySigkillNeverLeavesAFolderUnderItsNameThatDoesNotVerify) {
  FillDataDirectory(3000);
  CloseAllKeyedFiles();
  // Child processes inherit TMPDIR, so whatever they unpack lands in a directory that can be
  // checked for leftovers at the end.
  setenv("TMPDIR", (base_ + "/tmp").c_str(), 1);
  fs::create_directory(base_ + "/tmp");
  std::mt19937 random(20270102);
  for (const std::string kind : {"", ".tar.gz"}) {
    int cut = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run("backup " + base_ + "/timed" + kind), 0) << err_;
    // The full duration sets the scale for the kills below, measured separately for the folder and
    // for the archive because the two need different times.
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    int whole = 0;
    for (int round = 0; round < 24; ++round) {
      const std::string target = base_ + "/cut" + std::to_string(round) + kind;
      const std::string binary = std::string(SHIPTAB_BIN_DIR) + "/shiptab-data";
      pid_t pid = fork();
      if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(binary.c_str(), binary.c_str(), "backup", target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      // The delay runs from 0 to 1.25 times the measured duration. With 400 ms measured it is at
      // most 500 ms, so about a fifth of the draws fall after the usual end and the rest during
      // the work.
      std::uniform_int_distribution<int64_t> delay(0, took.count() * 5 / 4);
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      // The backup may have ended already. Until waitpid reaps it the pid stays taken, so the
      // signal cannot reach another process.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      if (!fs::exists(target)) {
        ++cut;
        continue;
      }
      ++whole;
      // Whether the kill came late or just after the name appeared, anything found under the
      // target name has to verify completely.
      EXPECT_EQ(VerifyBackup(target), std::vector<std::string>{}) << target;
    }
    RecordProperty("whole" + kind, whole);
    EXPECT_GT(cut, 0) << "no backup" << kind << " was cut short; the loop shows nothing";
  }
  EXPECT_TRUE(fs::is_empty(base_ + "/tmp")) << "verify left its unpacked archive behind";
  // The record manager goes on serving after the snapshots cut short.
  EXPECT_EQ(Run("export customers"), 0) << err_;

  // The next backup removes the partial folders the killed ones left, one
  // of an older run among them, but not that of a backup still writing.
  fs::create_directory(base_ + "/.old.shiptab-partial-Ab12Cd");
  { std::ofstream(base_ + "/.old.shiptab-partial-Ab12Cd/.archive") << "cut"; }
  // Held by this process until the test ends, so it stands for a backup still at work while the
  // next one clears up.
  auto running = PartialFolder::Make(base_ + "/running.tar.gz", nullptr);
  ASSERT_TRUE(running.ok()) << running.status().message();
  const std::string runningName = fs::path((*running)->path()).filename().string();
  const std::vector<std::string> left = PartialsIn(base_);
  ASSERT_GT(left.size(), 1u);
  ASSERT_EQ(Run("backup " + base_ + "/after.tar.gz"), 0) << err_;
  EXPECT_EQ(PartialsIn(base_), std::vector<std::string>{runningName});
  // One less than the list, because it includes the running folder: with 6 names found, 5 are
  // reported as removed.
  EXPECT_NE(out_.find("Removed " + std::to_string(left.size() - 1) + " partial backup"), std::string::npos) << out_;
  EXPECT_NE(out_.find(".old.shiptab-partial-Ab12Cd"), std::string::npos) << out_;
  EXPECT_EQ(VerifyBackup(base_ + "/after.tar.gz"), std::vector<std::string>{});
}

TEST_F(BackupTest, AnArchiveTakenWhileAnotherClientKeysVerifiesAndRestoresTheSameRecords) {
  FillDataDirectory(7);
  CloseAllKeyedFiles();
  setenv("TMPDIR", (base_ + "/tmp").c_str(), 1);
  fs::create_directory(base_ + "/tmp");
  Keyer keyer(data_);
  while (keyer.committed() < 20 && keyer.failure() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string archive = base_ + "/b1.tar.gz";
  ASSERT_EQ(Run("backup " + archive), 0) << err_;
  keyer.Stop();
  ASSERT_EQ(keyer.failure(), 0);
  ASSERT_TRUE(fs::is_regular_file(archive)) << out_;
  EXPECT_EQ(fs::status(archive).permissions() & fs::perms::others_all, fs::perms::none);
  EXPECT_EQ(PartialsIn(base_), std::vector<std::string>{}) << "the archive's folder stayed behind";
  ASSERT_EQ(Run("verify " + archive), 0) << out_;
  EXPECT_TRUE(fs::is_empty(base_ + "/tmp")) << "verify left its unpacked archive behind";

  const std::string restored = EnterEmpty("restored");
  ASSERT_EQ(Run("restore " + archive), 0) << err_;
  EXPECT_EQ(PartialsIn(restored), std::vector<std::string>{});
  // Counted in the restored log, since SQLite cannot open a file inside the archive.
  const int64_t entries = RecordsIn(restored + "/" + kLogFileName);
  ASSERT_GT(entries, 7);
  EXPECT_EQ((entries - 7) % 50, 0) << entries << " entries: part of a transaction";
  ASSERT_NO_FATAL_FAILURE(ExpectServesKeyedEntries(entries - 7));
}

// An archive entry as a hostile archive may hold.
struct ArchiveEntry {
  std::string path;
  mode_t type;           // AE_IFREG, AE_IFLNK
  std::string contents;  // the data, or the link's target
  std::string hardlink;  // a hard link to this entry, when not empty
};

// Writes the entries in the order given and with their paths unchanged, so a test can choose
// names, links and an order freely.
void WriteTestArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0600);
    if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
    if (e.type == AE_IFLNK) {
      archive_entry_set_symlink(entry, e.contents.c_str());
    } else if (e.hardlink.empty()) {
      // A tar header carries the size ahead of the data, so it must be set before the header is
      // written. Links carry no data and get no size.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
    }
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.path;
    if (e.type == AE_IFREG && e.hardlink.empty()) archive_write_data(a, e.contents.data(), e.contents.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

TEST_F(BackupTest, AHostileArchiveIsRefusedWithNothingWrittenOutsideTheUnpackingFolder) {
  FillDataDirectory(5);
  CloseAllKeyedFiles();
  setenv("TMPDIR", (base_ + "/tmp").c_str(), 1);
  fs::create_directory(base_ + "/tmp");
  ASSERT_EQ(Run("backup " + base_ + "/good"), 0) << err_;
  // Manifest and zone chart come from a real backup, so each case below differs from an acceptable
  // archive only in the point it names.
  const std::string manifest = ReadText(base_ + "/good/MANIFEST");
  const std::string zone = ReadText(base_ + "/good/upszone.dat");
  const ArchiveEntry first{"MANIFEST", AE_IFREG, manifest, ""};
  const std::string outside = base_ + "/outside";
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    // Text that must appear in the refusal, so that a case refused for some other reason does not
    // pass.
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a path up", {first, {"../outside", AE_IFREG, zone, ""}}, "(..)"},
      {"an absolute path", {first, {outside, AE_IFREG, zone, ""}}, "absolute"},
      {"a symbolic link", {first, {"upszone.dat", AE_IFLNK, outside, ""}}, "link"},
      {"a hard link", {first, {"upszone.dat", AE_IFREG, "", "MANIFEST"}}, "link"},
      {"an unlisted file", {first, {"upszone.dat", AE_IFREG, zone, ""}, {"extra.dat", AE_IFREG, zone, ""}},
       "not in the MANIFEST"},
      {"no MANIFEST first", {{"upszone.dat", AE_IFREG, zone, ""}, first}, "first entry"},
  };
  for (const Case& c : cases) {
    const std::string archive = base_ + "/hostile.tar.gz";
    fs::remove(archive);
    WriteTestArchive(archive, c.entries);
    // The round before ended in its own into- directory; verify starts from the data directory
    // each time.
    ASSERT_EQ(chdir(data_.c_str()), 0);
    EXPECT_EQ(Run("verify " + archive), 1) << c.name;
    EXPECT_NE(out_.find(c.why), std::string::npos) << c.name << ": " << out_;
    // The position in the list numbers the directory, into-0 to into-5, so each case restores into
    // one that is new and empty.
    const std::string into = EnterEmpty(std::string("into-") + std::to_string(&c - cases.data()));
    EXPECT_EQ(Run("restore " + archive), 1) << c.name;
    EXPECT_NE(err_.find(c.why), std::string::npos) << c.name << ": " << err_;
    EXPECT_NE(err_.find("nothing was restored"), std::string::npos) << c.name << ": " << err_;
    EXPECT_TRUE(fs::is_empty(into)) << c.name << ": a refused restore left something";
    EXPECT_TRUE(fs::is_empty(base_ + "/tmp")) << c.name << ": verify left something";
    // symlink_status does not follow links, so even a link pointing nowhere would count as
    // something written.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << c.name << ": written outside";
  }
}

TEST_F(BackupTest, VerifyOfADataDirectoryInUseSaysSo) {
  FillDataDirectory(5);
  CloseAllKeyedFiles();
  ASSERT_EQ(Run("verify"), 0) << out_;
  std::string log = kLogFileName;
  OpenKeyedFile(log, 0, kShipmentEntrySize, kShipmentEntrySize);
  ASSERT_EQ(RecordManagerStatus, 0);
  EXPECT_EQ(Run("verify"), 1);
  EXPECT_NE(out_.find(std::string("in use: the record manager holds ") + kLogFileName + " open"),
            std::string::npos)
      << out_;
  // A file in use must be reported as such and not as one that cannot be read, which would look
  // like damage.
  EXPECT_EQ(out_.find("cannot be opened"), std::string::npos) << out_;
  CloseAllKeyedFiles();
  EXPECT_EQ(Run("verify"), 0) << out_;
}

struct Damage {
  const char* name;
  const char* file;      // the file damaged, named in the finding
  bool newManifest;      // the MANIFEST written again after the damage: only the file's own check finds it
  std::function<void(const std::string& path)> harm;
};

TEST_F(BackupTest, VerifyNamesEachDamagedFile) {
  FillDataDirectory(500);
  CloseAllKeyedFiles();
  ASSERT_EQ(Run("backup " + base_ + "/good"), 0) << err_;
  ASSERT_EQ(VerifyDirectory(base_ + "/good"), std::vector<std::string>{});
  // Where the MANIFEST is written again it agrees with the damaged file, so the finding must come
  // from the file's own check, as with 2300 bytes in place of the zone chart's 2304. Where it is
  // not, it still describes the file as it was before the harm.
  const std::vector<Damage> cases = {
      {"truncated keyed file", "shiptab.dat", true,
       [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }},
      {"flipped byte", "upscust.dat", false,
       [](const std::string& path) {
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(5000);
         char c = 0;
         f.read(&c, 1);
         // Reading moved the position on by one, and an fstream needs a seek between reading and
         // writing. The exclusive or with 0x20 turns one bit, so the byte differs whatever it held
         // and the file keeps its size.
         f.seekp(5000);
         c = static_cast<char>(c ^ 0x20);
         f.write(&c, 1);
       }},
      {"chart file of the wrong size", "upszone.dat", true,
       [](const std::string& path) { fs::resize_file(path, 2300); }},
      {"missing file", "upsrates.dat", false, [](const std::string& path) { fs::remove(path); }},
  };
  for (const Damage& damage : cases) {
    const std::string copy = base_ + "/damaged";
    // Each case starts from a new copy of the good backup, so damages do not add up.
    fs::remove_all(copy);
    fs::copy(base_ + "/good", copy);
    damage.harm(copy + "/" + damage.file);
    if (damage.newManifest) {
      fs::remove(copy + "/MANIFEST");
      ASSERT_TRUE(WriteManifest(copy).ok());
    }
    std::vector<std::string> problems = VerifyDirectory(copy);
    ASSERT_FALSE(problems.empty()) << damage.name;
    for (const std::string& line : problems) {
      // Every finding has to begin with the damaged file's name; a line about another file fails
      // the test.
      EXPECT_EQ(line.rfind(std::string(damage.file) + ": ", 0), 0u) << damage.name << ": " << line;
    }
    ASSERT_EQ(chdir(data_.c_str()), 0);
    EXPECT_EQ(Run("verify " + copy), 1) << damage.name;
    EXPECT_NE(out_.find(damage.file), std::string::npos) << damage.name << ": " << out_;
    EnterEmpty(std::string("into-") + damage.file);
    EXPECT_EQ(Run("restore " + copy), 1) << damage.name;
    EXPECT_NE(err_.find("does not verify"), std::string::npos) << damage.name << ": " << err_;
    EXPECT_TRUE(RegularFilesIn(".").empty()) << damage.name << ": a refused restore wrote files";
  }
}

// A member may put a FIFO under the settings' name: the nightly backup
// refuses it with the name instead of waiting on it for ever.
TEST_F(BackupTest, ASettingsFilePlantedAsAFifoIsRefusedWithoutWaiting) {
  FillDataDirectory(5);
  CloseAllKeyedFiles();
  fs::remove(kSettingsFileName);
  ASSERT_EQ(mkfifo(kSettingsFileName, 0660), 0);
  // Opening a FIFO to read normally waits for a writer, so timeout bounds the run: it ends a
  // command still waiting after 20 seconds and returns 124 itself.
  const std::string command = "timeout 20 " + std::string(SHIPTAB_BIN_DIR) + "/shiptab-data backup " + base_ +
                              "/fifo >/dev/null 2>" + base_ + "/err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "124: it waited on the FIFO";
  EXPECT_NE(ReadText(base_ + "/err.txt").find(kSettingsFileName), std::string::npos) << ReadText(base_ + "/err.txt");
  EXPECT_FALSE(fs::exists(base_ + "/fifo"));
}

// The record manager the keyword layer and shiptab-data speak to from now on.
void UseRecordManagerOn(TestSeams& seams, const std::string& socketPath) {
  // Files are closed through the record manager that opened them, before the variable and the
  // connection turn to the other one.
  CloseAllKeyedFiles();
  setenv("SHIPTAB_RECMGR_SOCKET", socketPath.c_str(), 1);
  seams.UseTransport(nullptr);
}

TEST_F(BackupTest, APostgresSiteRestoresOntoSqliteFilesAndBack) {
  std::string skip;
  PostgresCluster* cluster = PostgresCluster::Shared(skip);
  if (!cluster) GTEST_SKIP() << skip;
  const std::string pgSocket = base_ + "/pgsock/recmgr.sock";
  // Runs beside the fixture's own recmgr, which keeps serving SQLite files on its socket; the test
  // moves between the two with UseRecordManagerOn.
  RecmgrProcess pg(pgSocket, cluster->conninfo());
  ASSERT_TRUE(pg.Accepting()) << "recmgr --database did not come up";
  const std::string sqliteSocket = base_ + "/sock/recmgr.sock";
  // The site is named after its data directory: unique to this run.
  const std::string site = fs::path(base_).filename().string();
  UseRecordManagerOn(seams_, pgSocket);
  EnterEmpty(site + "-a");
  FillDataDirectory(120);
  CloseAllKeyedFiles();
  // Joins the log and the customers into one text, so a single comparison covers both. It exports
  // whatever directory and record manager are current when it is called.
  auto exports = [&] {
    EXPECT_EQ(Run("export log"), 0) << err_;
    std::string text = out_;
    EXPECT_EQ(Run("export customers"), 0) << err_;
    return text + out_;
  };
  const std::string original = exports();
  // Makes sure the reference text really holds the last entry keyed; otherwise two empty exports
  // would count as equal.
  ASSERT_NE(original.find("RECEIVER 120"), std::string::npos);
  ASSERT_EQ(Run("backup " + base_ + "/from-pg"), 0) << err_;
  EXPECT_EQ(VerifyDirectory(base_ + "/from-pg"), std::vector<std::string>{});

  UseRecordManagerOn(seams_, sqliteSocket);
  EnterEmpty("sqlite");
  ASSERT_EQ(Run("restore " + base_ + "/from-pg"), 0) << err_;
  EXPECT_EQ(out_.find("site"), std::string::npos) << "copied as SQLite files: " << out_;
  EXPECT_TRUE(exports() == original) << "the SQLite files do not serve what the site held";
  ASSERT_EQ(Run("backup " + base_ + "/from-sqlite"), 0) << err_;

  UseRecordManagerOn(seams_, pgSocket);
  EnterEmpty(site + "-b");
  ASSERT_EQ(Run("restore " + base_ + "/from-sqlite"), 0) << err_;
  EXPECT_NE(out_.find("site"), std::string::npos) << "loaded into the site's tables: " << out_;
  EXPECT_TRUE(exports() == original) << "the site does not serve what the SQLite files held";
  // The added entry also makes the site differ from the backup, so the last comparison holds only
  // if --replace took number 121 away again.
  InsertEntries(121, 1);  // the positions and sequences go on from the restored ones
  EXPECT_EQ(Run("restore " + base_ + "/from-sqlite"), 1);
  EXPECT_NE(err_.find("holds data"), std::string::npos) << err_;
  ASSERT_EQ(Run("restore --replace " + base_ + "/from-sqlite"), 0) << err_;
  EXPECT_TRUE(exports() == original) << "--replace did not put the backup's records back";
}

}  // namespace
}  // namespace shiptab

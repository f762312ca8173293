// Start-up and exit of the whole program: the files an empty directory
// gets, the start without a record manager, and "/BT" at exit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "desk/billing_record.h"
#include "desk/customer_file.h"
#include "desk_services/data_files.h"
#include "print/finalisation.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "app/startup.h"
#include "shiptab_fixture.h"

namespace shiptab {
namespace {

using StartupTest = ShiptabTest;

TEST_F(StartupTest, FirstStartInAnEmptyDirectoryCreatesExactlyTheDataFiles) {
  // The script is empty, so the run stops at the first wait for input with the main screen up and
  // `state` still filled in by start-up.
  RunUntilScriptEnds();
  EXPECT_EQ(state.currentEntry.REFERENCE[0], '\0') << "the blank entry is current";
  EXPECT_EQ(std::string(state.shipperNumber.number, 10), "XX 123-456");
  EXPECT_EQ(ShownIndexName(), "Reference No    ");
  EXPECT_EQ(ShownHistoryState(), "OFF");
  EXPECT_EQ(script().TextAt(2, 1, 14), "Reference #  :");
  EXPECT_EQ(script().TextAt(1, 3, 9), "Functions") << "the menu bar waits on row 1";

  // A second run over the same directory goes through to a normal exit, so the listing below holds
  // what is left after quitting and shows that starting again adds no file.
  NewConsole();
  Quit();
  EXPECT_EQ(Run(), 0);

  std::map<std::string, uintmax_t> files = DirectoryListing();
  // The count comes before the lookups by name, because indexing the map with a missing name would
  // add it and change the size.
  ASSERT_EQ(files.size(), 6u) << "exactly the six data files";
  EXPECT_TRUE(files.count("shiptab.dat"));
  EXPECT_TRUE(files.count("upscust.dat"));
  EXPECT_EQ(files["upszone.dat"], 2304u);
  EXPECT_EQ(files["upsczone.dat"], 1512u);
  EXPECT_EQ(files["upsrates.dat"], 0u);
  EXPECT_EQ(files["upsshipr.dat"], 298u);
  EXPECT_EQ(ReadFile("upszone.dat"), std::string(2304, '\0'));
  EXPECT_EQ(ReadFile("upsczone.dat"), std::string(1512, '\0'));
  EXPECT_EQ(ReadFile("upsshipr.dat"), std::string(298, '\0'));
}

// The key specifications the record manager holds for a created file, as
// (position, length, flags, type byte, null byte) per key.
struct KeyShape {
  uint16_t position, length, flags;
  uint8_t type, null;
  // Compares all five members, so EXPECT_EQ can match a whole vector of keys, order included.
  bool operator==(const KeyShape&) const = default;
};
// Opens an existing keyed file, asks the record manager for its description, closes it again and
// decodes the bytes. The record length found goes to `statLength`, apart from the length used for
// opening, so that a caller can check both. The record manager must be running, since nothing here
// restarts it.
std::vector<KeyShape> KeysOf(std::string file, uint16_t recordLength, uint16_t& statLength) {
  OpenKeyedFile(file, 0, recordLength, recordLength);
  EXPECT_EQ(RecordManagerStatus, 0);
  // The description is a 16-byte header followed by 16 bytes per key, so 768 bytes have room for
  // 47 keys.
  uint8_t stat[768] = {};
  uint16_t length = sizeof stat;
  std::string extension;
  StatFile(file, &stat[0], length, extension);
  EXPECT_EQ(RecordManagerStatus, 0);
  CloseKeyedFile(file);
  // Numbers are stored low byte first: a length of 445 arrives as 189 and 1, and 189 + 1 * 256 =
  // 445.
  statLength = static_cast<uint16_t>(stat[0] | (stat[1] << 8));
  const int keys = stat[4] | (stat[5] << 8);
  std::vector<KeyShape> shapes;
  for (int k = 0; k < keys; ++k) {
    // The block of key k starts at 16 + 16 * k, so the third key (k = 2) is read from byte 48.
    // Bytes of the block that are not picked out below play no part in the comparison.
    const uint8_t* p = stat + 16 + 16 * k;
    shapes.push_back({static_cast<uint16_t>(p[0] | (p[1] << 8)),
                      static_cast<uint16_t>(p[2] | (p[3] << 8)),
                      static_cast<uint16_t>(p[4] | (p[5] << 8)), p[10], p[11]});
  }
  return shapes;
}

TEST_F(StartupTest, CreatedKeyedFilesCarryTheirKeys) {
  Quit();
  // "/BT" leaves the record manager running after the exit. KeysOf calls it directly, without the
  // restart that PrepareRun gives a run, so a plain Quit would leave nothing to answer.
  ASSERT_EQ(Run({"/BT"}), 0);
  ResetKeywordLayerForTests();

  uint16_t recordLength = 0;
  // Positions count from 1 and the keys lie end to end: 1 + 15 = 16, 16 + 30 = 46, and so on up to
  // 103. A changed key length therefore moves each key behind it.
  const std::vector<KeyShape> customer = {{1, 15, 2, 0, 0},    {16, 30, 11, 0, 32},
                                          {46, 30, 11, 0, 32}, {76, 10, 3, 0, 0},
                                          {86, 10, 11, 0, 32}, {96, 4, 259, 1, 0},
                                          {100, 3, 3, 0, 0},   {103, 5, 259, 0, 32}};
  // The directory holds this file as upscust.dat; the status checks in KeysOf show that the
  // upper-case name opens it too.
  EXPECT_EQ(KeysOf("UPSCUST.DAT", 445, recordLength), customer);
  EXPECT_EQ(recordLength, 445);
  const std::vector<KeyShape> log = {{1, 11, 2, 0, 0}, {12, 30, 3, 0, 0}, {42, 30, 3, 0, 0}};
  EXPECT_EQ(KeysOf("shiptab.dat", 246, recordLength), log);
  EXPECT_EQ(recordLength, 246);
}

TEST_F(StartupTest, ExistingFilesAreReadNotRecreated) {
  WriteLog({MakeEntry("7", "ADA", "ACME")});
  ShipperSettings settings{};
  SetFieldText(settings.shipperName, "OUR SHOP");
  WriteSettings(settings);
  ZoneRecord zone{};
  zone.lowPrefix = 100;
  zone.highPrefix = 199;
  zone.groundZone = 4;
  std::string zones(2304, '\0');
  // Byte 12 is the start of the second chart record, so these values must turn up in zoneTable[1].
  // The rest of the chart stays zero and keeps the full 2304 bytes.
  std::memcpy(zones.data() + 12, &zone, sizeof zone);
  WriteFile("upszone.dat", zones);
  // Without this file the shipper number is "XX 123-456", as the first test shows, so a different
  // number proves that the file was read.
  WriteFile("upsno.dat", "AB 999-111");

  RunUntilScriptEnds();
  EXPECT_EQ(ShownReference(), "7          ");
  EXPECT_EQ(FieldText(state.settings.shipperName), "OUR SHOP");
  EXPECT_EQ(state.zoneTable[1].groundZone.get(), 4);
  EXPECT_EQ(std::string(state.shipperNumber.number, 10), "AB 999-111");
  EXPECT_EQ(ReadFile("upszone.dat"), zones) << "an existing chart is not rewritten";
  EXPECT_EQ(ReadFile("upsno.dat"), "AB 999-111");
}

// "/BT" anywhere on the command line, in any case, keeps the record manager.
TEST_F(StartupTest, QuitStopsTheRecordManagerUnlessBtIsOnTheCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    bool keeps;
  };
  // The match may sit inside a longer word, as in "x/bTz", but needs its slash and must lie within
  // one argument: "/B" followed by "T" does not count.
  const Case cases[] = {{{}, false},          {{"/BT"}, true},        {{"/bt"}, true},
                        {{"x/bTz"}, true},    {{"A", "/Bt"}, true},   {{"/B", "T"}, false},
                        {{"BT"}, false},      {{"-BT"}, false}};
  for (const Case& c : cases) {
    std::string shown;
    // Labels a failure with its arguments in brackets, so {"A", "/Bt"} reads "[A][/Bt]" and the
    // case without arguments has an empty label.
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    NewConsole();
    Quit();
    EXPECT_EQ(Run(c.arguments), 0) << shown;
    // Run restarts the record manager first, so a stop left by the case before cannot be mistaken
    // for one made by this case.
    EXPECT_EQ(transport_->stopped(), !c.keeps) << shown;
    EXPECT_EQ(script().ScreenText().find_first_not_of(" \n"), std::string::npos)
        << "Quit to DOS clears the screen " << shown;
    EXPECT_GT(script().flushes(), 0) << "the cleared screen is sent before the console closes " << shown;
  }
}

// Puts a transport without a listener in place of the fixture's record manager. The variable it
// changes belongs to the whole test process, so its earlier value is kept and put back.
class NoRecordManagerTest : public ShiptabTest {
 protected:
  void SetUp() override {
    // The base comes first: it makes the directory that the socket path below lies in, and
    // installs the in-process transport that is then replaced.
    ShiptabTest::SetUp();
    const char* old = std::getenv("SHIPTAB_RECMGR_SOCKET");
    if (old) oldSocket_ = old;
    // Kept apart from the text, because a variable set to an empty string must be restored as set,
    // not removed.
    hadSocket_ = old != nullptr;
    // The socket transport to a socket nobody listens on.
    setenv("SHIPTAB_RECMGR_SOCKET", (dir_ / "nobody.sock").c_str(), 1);
    // The variable is set before the transport is made, so the path in it is already the dead one
    // at that point.
    seams_.UseTransport(MakeSocketTransport());
    // With this null, PrepareRun leaves out the restart of a record manager that is no longer in
    // use.
    transport_ = nullptr;
  }
  void TearDown() override {
    if (hadSocket_) setenv("SHIPTAB_RECMGR_SOCKET", oldSocket_.c_str(), 1);
    else unsetenv("SHIPTAB_RECMGR_SOCKET");
    ShiptabTest::TearDown();
  }
  std::string oldSocket_;
  bool hadSocket_ = false;
};

TEST_F(NoRecordManagerTest, ShowsTheWarningNamingTheLauncherAndTouchesNoFile) {
  RunUntilScriptEnds();
  EXPECT_TRUE(script().ScreenContains("- WARNING -"));
  EXPECT_TRUE(script().ScreenContains("The RECORD MANAGER is NOT active!"));
  EXPECT_TRUE(script().ScreenContains("This program should be started using the"));
  EXPECT_TRUE(script().ScreenContains("shiptab.sh file which will start the RECORD MANAGER"));
  EXPECT_TRUE(script().ScreenContains("for use with this program."));
  EXPECT_FALSE(script().ScreenContains("Reference #")) << "the screen was cleared first";
  EXPECT_TRUE(DirectoryListing().empty());

  // One key is enough to leave the warning. Nothing pending afterwards shows that the program did
  // read it before it ended.
  NewConsole();
  script().Type("x");
  EXPECT_EQ(Run(), kNoRecordManagerExitCode);
  EXPECT_EQ(script().Pending(), 0u);
  EXPECT_EQ(script().ScreenText().find_first_not_of(" \n"), std::string::npos)
      << "the screen is clear at the end";
  EXPECT_TRUE(DirectoryListing().empty()) << "no file was made";

  // The same through the run that takes the data directory's lock: it is
  // taken only once the program will run, so no lock file is left either.
  NewConsole();
  // The overload without `state` is called directly, not through Run, so the preparation has to be
  // done by hand before each call.
  PrepareRun();
  CallUntilScriptEnds([] { RunShiptab(std::vector<std::string>{}); });
  EXPECT_TRUE(script().ScreenContains("The RECORD MANAGER is NOT active!"));
  NewConsole();
  script().Type("x");
  PrepareRun();
  EXPECT_EQ(RunShiptab(std::vector<std::string>{}), kNoRecordManagerExitCode);
  EXPECT_TRUE(DirectoryListing().empty()) << "no lock file left behind";
}

}  // namespace
}  // namespace shiptab

namespace shiptab {
namespace {

// A finalisation stopped after the log was deleted: the history holds the
// day's entries, no bill was added yet, the journal is there. Start-up
// carries it through: one bill, the pickup number advanced once, no journal.
TEST_F(ShiptabTest, StartUpCompletesAFinalisationCutShort) {
  // The entries, the settings and the journal share this pickup number. The settings still hold
  // 12345678, so carrying the work through once must leave 12345679; doing it twice would give
  // 12345680.
  const int32_t pickup = 12345678, shipDate = 2449173;
  ShipmentEntry a = MakeEntry("1", "SMITH", "GAMMA", pickup, shipDate);
  ShipmentEntry b = MakeEntry("2", "JONES", "BETA", pickup, shipDate);
  WriteHistory({a, b});
  ShipperSettings settings;
  std::memset(&settings, 0, sizeof settings);
  settings.pickupRecordNumber = pickup;
  WriteSettings(settings);
  // The bill is expected to carry exactly this amount, which is handed over by the journal.
  WriteFinalisationJournal(pickup, shipDate, 25 * kCurrencyUnit);

  script().Key(scan::kEnter, '\r');  // the warning that names the pickup
  RunUntilScriptEnds();

  EXPECT_FALSE(std::filesystem::exists(kFinalisationJournalName));
  std::string stored = ReadFile("upsshipr.dat");
  ASSERT_GE(stored.size(), 4u);
  ShipperSettings after;
  std::memcpy(&after, stored.data(), sizeof after);
  EXPECT_EQ(after.pickupRecordNumber.get(), pickup + 1);
  // The new number must be in memory as well as in the file, since the program goes on running
  // with `state` after the recovery.
  EXPECT_EQ(state.settings.pickupRecordNumber.get(), pickup + 1);

  std::string bills = "upsbill.dat", key(4, ' ');
  BillingRecord bill;
  OpenKeyedFile(bills, 0, kBillingRecordSize, kBillingRecordSize);
  ASSERT_EQ(RecordManagerStatus, 0);
  GetByKeyword(bills, 0, bill, key, "", "LO");
  ASSERT_EQ(RecordManagerStatus, 0);
  EXPECT_EQ(bill.pickupRecord.get(), pickup);
  EXPECT_EQ(bill.amount.get(), 25 * kCurrencyUnit);
  // "LO" placed the file on its lowest key, and "NX" steps on from there. Status 9 is the end of
  // the file; a second bill would give status 0.
  GetByKeyword(bills, 0, bill, key, "", "NX");
  EXPECT_EQ(RecordManagerStatus, 9) << "exactly one bill";
}

}  // namespace
}  // namespace shiptab

namespace shiptab {
namespace {

// A log that is not a keyed file: told at start-up by name, never replaced.
TEST_F(ShiptabTest, ALogThatIsNotAKeyedFileIsNamedAndLeftAsItIs) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The first text contains a zero byte, so its length is given: 4 + 7 + 2 = 13. Built from the
  // pointer alone, the string would end at that zero after 11 bytes.
  const std::vector<Case> cases = {
      {"random bytes", std::string("\x13\x37\xfe\x01garbage\x00\x7f", 13) + std::string(3000, '\xa5')},
      {"a text file", "Reference,Company\r\n1001,ACME CORP\r\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the program starts. Binary mode keeps them exact, and truncation removes the case
    // before.
    std::ofstream(dir_ / "shiptab.dat", std::ios::binary | std::ios::trunc) << c.bytes;
    NewConsole();
    RunUntilScriptEnds();
    EXPECT_TRUE(script().ScreenContains("The file SHIPTAB.DAT cannot be opened.")) << script().ScreenText();
    EXPECT_TRUE(script().ScreenContains("It is not a keyed file of this program."));
    EXPECT_TRUE(script().ScreenContains("Nothing has been changed."));
    // The first run stops inside the message so that its text can be read; this one answers it
    // with a key to get the exit code. The bytes are compared after both.
    NewConsole();
    script().Type("x");
    EXPECT_EQ(Run(), kUnusableDataFileExitCode);
    std::ifstream in(dir_ / "shiptab.dat", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. The stream
    // buffer iterators take each byte as it is, white space included.
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, c.bytes) << "the file is left as it was";
    EXPECT_FALSE(std::filesystem::exists(dir_ / "upscust.dat")) << "nothing else was made";
  }
}

}  // namespace
}  // namespace shiptab

namespace shiptab {
namespace {

// A record manager that never answers, for the reason it was given.
class UnansweredTransport : public RecordManagerTransport {
 public:
  UnansweredTransport(RecordManagerFailureKind kind, std::string reason)
      : kind_(kind), reason_(std::move(reason)) {}
  // Notes the failure before returning, so the reason is on record when the caller sees the
  // status. The buffers and the length are left untouched.
  int16_t Call(int16_t, uint8_t*, void*, uint16_t&, uint8_t*, uint8_t, int16_t) override {
    NoteRecordManagerFailure(kind_, reason_);
    return rm_status::kNotLoaded;
  }

 private:
  RecordManagerFailureKind kind_;
  std::string reason_;
};

// The start-up box tells a busy or untrusted record manager from a missing one.
TEST_F(ShiptabTest, TheStartUpBoxSaysWhyNoRecordManagerAnswers) {
  struct Case {
    RecordManagerFailureKind kind;
    const char* reason;
    const char* firstLine;
  };
  const Case cases[] = {
      {RecordManagerFailureKind::kBusy, "the record manager takes no more connections",
       "The RECORD MANAGER is running but BUSY!"},
      {RecordManagerFailureKind::kUntrusted, "/tmp/x is writable by others",
       "The RECORD MANAGER cannot be trusted!"},
      {RecordManagerFailureKind::kAbsent, "nothing listens on /tmp/x/recmgr.sock",
       "The RECORD MANAGER is NOT active!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    seams_.UseRecordManager(std::make_unique<UnansweredTransport>(c.kind, c.reason));
    transport_ = nullptr;  // the fixture's in-process record manager is gone
    NewConsole();
    RunUntilScriptEnds();
    EXPECT_TRUE(script().ScreenContains(c.firstLine)) << script().ScreenText();
    // Busy and untrusted show their reason and must not claim that the record manager is not
    // active; absent is the reverse, with the general line and no reason.
    const bool absent = c.kind == RecordManagerFailureKind::kAbsent;
    EXPECT_EQ(script().ScreenContains(c.reason), !absent) << "the reason is shown unless it is absent";
    EXPECT_EQ(script().ScreenContains("The RECORD MANAGER is NOT active!"), absent);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "shiptab.dat")) << "no file was made";
  }
}

// A lock file that cannot be used (a dangling link, a FIFO) is never run
// beside: a desk without the lock could save into a log that a finalisation
// at another desk empties. The box names the file; nothing is made, nothing
// through the link.
TEST_F(ShiptabTest, ADeskWhoseLockFileCannotBeUsedDoesNotRun) {
  struct Planted {
    const char* what;
    // Returns nothing because ASSERT_EQ needs a void function; a failed assertion leaves only the
    // lambda, not the test.
    std::function<void()> plant;
    const char* reason;
  };
  const Planted cases[] = {
      {"a dangling link", [] { ASSERT_EQ(symlink("elsewhere", "shiptab.lck"), 0); }, "it is a symbolic link"},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("shiptab.lck", 0660), 0); }, "it is not a regular file"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away what the case before planted, and for a link the link itself. On the first pass
    // there is nothing to remove, which is no error.
    std::filesystem::remove("shiptab.lck");
    c.plant();
    NewConsole();
    PrepareRun();
    CallUntilScriptEnds([] { RunShiptab(std::vector<std::string>{}); });
    EXPECT_TRUE(script().ScreenContains("The lock file shiptab.lck of this directory"));
    EXPECT_TRUE(script().ScreenContains(std::string("cannot be used: ") + c.reason + "."));
    EXPECT_FALSE(script().ScreenContains("Reference #")) << "the log is never shown";
    NewConsole();
    script().Type("x");
    PrepareRun();
    EXPECT_EQ(RunShiptab(std::vector<std::string>{}), kUnusableDeskLockExitCode);
    // Collects names only. DirectoryListing asks for file sizes, and that fails for a dangling
    // link or a FIFO.
    const std::map<std::string, uintmax_t> files = [&] {
      std::map<std::string, uintmax_t> names;
      for (const auto& entry : std::filesystem::directory_iterator(dir_))
        names[entry.path().filename().string()] = 0;
      return names;
    }();
    // Had the program created a file through the link, "elsewhere" would be here as a second name.
    EXPECT_EQ(files.size(), 1u) << "only the planted file: no data file, nothing through the link";
  }
}

}  // namespace
}  // namespace shiptab

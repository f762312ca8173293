// The finalisation of a pickup on the script console (yes, no, invalid zone,
// number 99999999, blank date, clashes with the history and the billing
// history), and finalisations cut short: the record manager failing from a
// chosen request on (in process, and the real recmgr killed with SIGKILL),
// and the states a stop between two file steps leaves behind. After a
// restart every package of the pickup is in the history exactly once, there
// is one bill, the pickup record number advanced once and the log is empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "desk/desk_lock.h"
#include "desk/julian_date.h"
#include "desk_services/runtime_errors.h"
#include "print/finalisation.h"
#include "print/manifest.h"
#include "records/bulk_protocol.h"
#include "support/end_of_day_fixture.h"
#include "support/recmgr_process.h"

namespace shiptab {
namespace {

constexpr int32_t kPickup = 12345678;
constexpr int32_t kOldPickup = 11111111;
const int32_t kJune14 = JulianDayNumber({2024, 6, 14});

// A1 letter zone 12 (9.00), A2 zone 2 five pounds (2.50), A3 letter zone 22
// (15.00), A4 zone 3 two pounds with COD (3.20 + 4.50), A5 letter zone 87 (20.00).
std::vector<ShipmentEntry> DayLog() {
  ShipmentEntry a4 = Package("A4", 3, 2);
  a4.COD = Dollars(30.00);
  return {Package("A1", 12, 99), Package("A2", 2, 5), Package("A3", 22, 99), a4, Package("A5", 87, 99)};
}
const Currency kDayRevenue = Dollars(9.00 + 2.50 + 15.00 + 3.20 + 4.50 + 20.00);

// Two entries and the bill of an earlier pickup.
std::vector<ShipmentEntry> OldHistory() {
  std::vector<ShipmentEntry> old = {Package("H1", 2, 1), Package("H2", 12, 99)};
  for (ShipmentEntry& e : old) {
    e.PICKUPRECORD = kOldPickup;
    e.SHIPDATE = kJune14 - 1;
  }
  return old;
}
BillingRecord Bill(int32_t pickup, int32_t date, Currency amount) {
  BillingRecord b{};
  b.pickupRecord = pickup;
  b.shipDate = date;
  b.amount = amount;
  return b;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class FinalisationTest : public EndOfDayTest {
 protected:
  ShipperSettings SettingsFor(int32_t pickup) {
    ShipperSettings s = EndOfDaySettings();
    s.pickupRecordNumber = pickup;
    return s;
  }
  void Start(int32_t pickup = kPickup) { StartProgram(SettingsFor(pickup), {2, 3}); }

  // The outcome of a finalised pickup: `old` history and `oldBills` kept,
  // each entry of `log` in the history exactly once under `pickup` and
  // `date`, one bill of `revenue`, the next number in memory and on disk,
  // the log empty and no journal.
  void ExpectFinalised(const std::vector<ShipmentEntry>& log, const std::vector<ShipmentEntry>& old,
                       const std::vector<BillingRecord>& oldBills, int32_t pickup, int32_t date,
                       Currency revenue, int32_t next) {
    std::map<std::string, int> seen;
    for (const ShipmentEntry& e : History()) {
      const std::string ref = FieldText(e.REFERENCE);
      ++seen[ref];
      bool isOld = false;
      for (const ShipmentEntry& o : old) isOld |= FieldText(o.REFERENCE) == ref;
      if (!isOld) {
        EXPECT_EQ(e.PICKUPRECORD.get(), pickup) << ref;
        EXPECT_EQ(e.SHIPDATE.get(), date) << ref;
      }
    }
    EXPECT_EQ(seen.size(), log.size() + old.size()) << "history entries";
    for (const ShipmentEntry& e : log) EXPECT_EQ(seen[FieldText(e.REFERENCE)], 1) << FieldText(e.REFERENCE);
    for (const ShipmentEntry& e : old) EXPECT_EQ(seen[FieldText(e.REFERENCE)], 1) << FieldText(e.REFERENCE);

    const std::vector<BillingRecord> bills = Bills();
    ASSERT_EQ(bills.size(), oldBills.size() + 1) << "one bill added";
    int ours = 0;
    for (const BillingRecord& b : bills) {
      if (b.pickupRecord.get() != pickup) continue;
      ++ours;
      EXPECT_EQ(b.shipDate.get(), date);
      EXPECT_EQ(b.amount.get(), revenue);
    }
    EXPECT_EQ(ours, 1);
    EXPECT_EQ(state.settings.pickupRecordNumber.get(), next);
    EXPECT_EQ(SettingsOnDisk().pickupRecordNumber.get(), next);
    EXPECT_TRUE(std::filesystem::exists("shiptab.dat")) << "the log exists again";
    EXPECT_TRUE(Log().empty()) << "the log is empty";
    EXPECT_FALSE(std::filesystem::exists(kFinalisationJournalName));
  }

  void ExpectNothingStored(const std::vector<ShipmentEntry>& log, const std::vector<ShipmentEntry>& old,
                           size_t oldBills, int32_t pickup) {
    EXPECT_EQ(Log().size(), log.size()) << "the log is kept";
    EXPECT_EQ(History().size(), old.size());
    EXPECT_EQ(Bills().size(), oldBills);
    EXPECT_EQ(SettingsOnDisk().pickupRecordNumber.get(), pickup);
    EXPECT_EQ(state.settings.pickupRecordNumber.get(), pickup);
    EXPECT_FALSE(std::filesystem::exists(kFinalisationJournalName));
  }
};

struct ConsoleCase {
  const char* name;
  std::vector<ShipmentEntry> log;
  bool oldHistory;        // an earlier pickup in the history and the billing history
  bool billClash;         // the billing history holds this pickup record number already
  int32_t pickup;
  std::string date;
  std::string keys;       // typed; "\r" closes a warning box
  int copies;             // manifests begun
  bool stored;
  const char* warning;    // a text the operator saw, or null
  int32_t next;           // the pickup record number afterwards
  int32_t storedDate;
};

ShipmentEntry Clashing() {
  ShipmentEntry e = Package("H2", 2, 3);  // H2 is an entry of the earlier pickup
  return e;
}

std::vector<ConsoleCase> ConsoleCases() {
  std::vector<ShipmentEntry> invalid = DayLog();
  invalid[2] = Package("A3", 1, 4);
  std::vector<ShipmentEntry> clash = DayLog();
  clash.push_back(Clashing());
  return {
      {"Yes", DayLog(), false, false, kPickup, "06-14-2024", "Y", 2, true, nullptr, kPickup + 1, kJune14},
      {"YesAddsToExistingFiles", DayLog(), true, false, kPickup, "06-14-2024", "Y", 2, true, nullptr,
       kPickup + 1, kJune14},
      {"No", DayLog(), true, false, kPickup, "06-14-2024", "N", 2, false, nullptr, kPickup, 0},
      {"InvalidZone", invalid, false, false, kPickup, "06-14-2024", "\rY", 1, false,
       "Reference #A3          contains an INVALID ZONE.", kPickup, 0},
      {"Number99999999", DayLog(), false, false, 99999999, "06-14-2024", "Y", 2, true, nullptr, 10000000, kJune14},
      {"BlankDate", DayLog(), false, false, kPickup, "  -  -    ", "Y", 2, true, nullptr, kPickup + 1, 0},
      {"ReferenceInHistory", clash, true, false, kPickup, "06-14-2024", "\rY", 0, false, "H2", kPickup, 0},
      {"PickupAlreadyBilled", DayLog(), true, true, kOldPickup, "06-14-2024", "\rY", 0, false,
       "PICKUP RECORD 111 111 11 is already in the billing history.", kOldPickup, 0},
  };
}

class FinaliseOnConsoleTest : public FinalisationTest, public ::testing::WithParamInterface<ConsoleCase> {};

INSTANTIATE_TEST_SUITE_P(Answers, FinaliseOnConsoleTest, ::testing::ValuesIn(ConsoleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(FinaliseOnConsoleTest, StoresThePickupOnlyOnYes) {
  const ConsoleCase& c = GetParam();
  const std::vector<ShipmentEntry> old = c.oldHistory ? OldHistory() : std::vector<ShipmentEntry>{};
  std::vector<BillingRecord> oldBills;
  if (c.oldHistory) {
    WriteHistory(old);
    oldBills.push_back(Bill(kOldPickup, kJune14 - 1, Dollars(12.00)));
    WriteBills(oldBills);
  }
  WriteLog(c.log);
  Start(c.pickup);
  script().Type(c.keys);

  PrintManifestOfCurrentPickup(state, c.date);

  EXPECT_EQ(Count(Printed(), "UPS SHIPPING MANIFEST\r\n"), c.copies) << "manifests begun";
  if (c.copies == 2) {
    const std::string bytes = Printed();
    EXPECT_EQ(bytes.substr(0, bytes.size() / 2), bytes.substr(bytes.size() / 2)) << "two equal copies";
    EXPECT_EQ(Count(bytes, "SHIP DATE: " + c.date + "\r\n"), 6) << "the date printed as given";
  }
  if (c.warning != nullptr) {
    EXPECT_TRUE(script().Saw(c.warning)) << c.warning;
  }
  EXPECT_EQ(script().Saw("Finalize current SHIPTAB (Y/N)?"), c.copies == 2);
  if (c.stored) {
    ExpectFinalised(c.log, old, oldBills, c.pickup, c.storedDate, kDayRevenue, c.next);
  } else {
    ExpectNothingStored(c.log, old, oldBills.size(), c.pickup);
  }
  EXPECT_EQ(state.historyMode, 0);
  EXPECT_TRUE(EntryIsAbsent(state.currentEntry) == c.stored) << "the current entry is the log's first";
}

TEST_F(FinalisationTest, ClashWarningNamesOnlyTheReferencesTheHistoryHolds) {
  WriteHistory(OldHistory());
  std::vector<ShipmentEntry> log = DayLog();
  log.push_back(Package("H1", 2, 3));
  WriteLog(log);
  Start();
  PressEnter();

  PrintManifestOfCurrentPickup(state, "06-14-2024");

  EXPECT_TRUE(script().Saw("The shipping history already holds these Reference #s:"));
  EXPECT_TRUE(script().Saw("H1"));
  EXPECT_FALSE(script().Saw("A1")) << "references new to the history are not named";
  EXPECT_EQ(Printed(), "") << "nothing printed";
  ExpectNothingStored(log, OldHistory(), 0, kPickup);
}

// --- desks sharing the log ------------------------------------------------------

TEST_F(FinalisationTest, WhileAnotherDeskHasTheLogOpenNothingIsPrintedAskedOrStored) {
  WriteLog(DayLog());
  Start();
  DeskLock mine(".");
  ASSERT_EQ(mine.HoldShared(), DeskLock::Result::kTaken);
  state.deskLock = &mine;
  {
    DeskLock otherDesk(".");
    ASSERT_EQ(otherDesk.HoldShared(), DeskLock::Result::kTaken);
    PressEnter();
    PrintManifestOfCurrentPickup(state, "06-14-2024");
    EXPECT_TRUE(script().Saw(kOpenAtAnotherDeskLine1));
    EXPECT_TRUE(script().Saw(kOpenAtAnotherDeskLine2));
    EXPECT_FALSE(script().Saw("Finalize current SHIPTAB")) << "the question is not asked";
    EXPECT_EQ(Printed(), "") << "nothing printed";
    ExpectNothingStored(DayLog(), {}, 0, kPickup);
  }

  // The other desk has closed the log: the finalisation runs, with the
  // directory to itself, and the desk keeps its shared hold afterwards.
  script().Type("Y");
  PrintManifestOfCurrentPickup(state, "06-14-2024");
  ExpectFinalised(DayLog(), {}, {}, kPickup, kJune14, kDayRevenue, kPickup + 1);
  EXPECT_TRUE(mine.held());
  DeskLock import(".");
  EXPECT_EQ(import.TryExclusive(), DeskLock::Result::kBusy) << "back to the shared hold";
  state.deskLock = nullptr;
}

// The lock file replaced by something that is no lock file (a FIFO) under a
// running desk: the finalisation does not run without the lock, and says why.
TEST_F(FinalisationTest, ALockFileThatCannotBeUsedKeepsTheFinalisationFromRunning) {
  WriteLog(DayLog());
  Start();
  DeskLock mine(".");
  ASSERT_EQ(mine.HoldShared(), DeskLock::Result::kTaken);
  state.deskLock = &mine;
  ASSERT_EQ(unlink(kDeskLockFileName), 0);
  ASSERT_EQ(mkfifo(kDeskLockFileName, 0600), 0);
  PressEnter();
  PrintManifestOfCurrentPickup(state, "06-14-2024");
  EXPECT_TRUE(script().Saw("The lock file shiptab.lck cannot be used:"));
  EXPECT_TRUE(script().Saw("it is not a regular file."));
  EXPECT_FALSE(script().Saw("Finalize current SHIPTAB")) << "the question is not asked";
  EXPECT_EQ(Printed(), "") << "nothing printed";
  ExpectNothingStored(DayLog(), {}, 0, kPickup);
  EXPECT_TRUE(mine.held()) << "the desk keeps its shared hold";
  state.deskLock = nullptr;
}

// --- interrupted finalisations ---------------------------------------------------

// The in-process record manager, dying at request `failFrom` (1-based; 0
// never): that request is carried out or not (its answer lost either way),
// and every later one answers 20 as when no record manager is there.
class DyingTransport : public RecordManagerTransport {
 public:
  DyingTransport(int failFrom, bool carriedOut) : failFrom_(failFrom), carriedOut_(carriedOut) {}
  int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
               uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) override {
    ++count_;
    if (refuseBulk_ && rm_bulk::IsBulkOperation(operation) && (failFrom_ == 0 || count_ < failFrom_)) {
      operations.push_back(operation);
      dataLength = 0;
      return rm_status::kInvalidOperation;  // as a record manager without them
    }
    if (failFrom_ == 0 || count_ < failFrom_) {
      operations.push_back(operation);
      return inner_.Call(operation, positionBlock, data, dataLength, keyBuffer, keyLength, keyNumber);
    }
    if (count_ == failFrom_ && carriedOut_) {
      inner_.Call(operation, positionBlock, data, dataLength, keyBuffer, keyLength, keyNumber);
    }
    return rm_status::kNotLoaded;
  }
  std::vector<int16_t> operations;  // the requests answered, in order
  int count() const { return count_; }
  void FailFrom(int request) { failFrom_ = request; }
  // Answers the requests on several records as a record manager without them.
  void RefuseBulk() { refuseBulk_ = true; }

 private:
  InProcessTransport inner_;
  int failFrom_;
  bool carriedOut_;
  bool refuseBulk_ = false;
  int count_ = 0;
};

class InterruptedFinalisationTest : public FinalisationTest {
 protected:
  // A fresh directory: the earlier pickup, the day's log, the program started.
  void Prepare() {
    seams_.UseTransport(nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) std::filesystem::remove_all(entry.path());
    RestartRecordManager();
    ResetKeywordLayerForTests();
    WriteHistory(OldHistory());
    WriteBills({Bill(kOldPickup, kJune14 - 1, Dollars(12.00))});
    WriteLog(DayLog());
    Start();
    ResetKeywordLayerForTests();
    NewConsole();
  }

  // Runs the finalisation with `transport` installed; true when the run
  // ended the program (the record manager gone), false when it returned.
  bool FinaliseWith(std::unique_ptr<RecordManagerTransport> transport) {
    seams_.UseTransport(std::move(transport));
    script().Type("Y\r\r\r\r");
    try {
      StartProgram();
      PrintManifestOfCurrentPickup(state, "06-14-2024");
    } catch (const ProgramExit&) {
      return true;
    }
    return false;
  }

  // The program started again with a record manager: a journal left behind
  // is completed at start-up; a log still full is finalised again.
  void RestartAndFinaliseAgain() {
    RestartRecordManager();
    NewConsole();
    script().Type("\rY\r\r");
    StartProgram();
    ResumeInterruptedFinalisation(state);
    if (!Log().empty()) PrintManifestOfCurrentPickup(state, "06-14-2024");
  }

  void ExpectDayFinalisedOnce() {
    ExpectFinalised(DayLog(), OldHistory(), {Bill(kOldPickup, kJune14 - 1, Dollars(12.00))}, kPickup, kJune14,
                    kDayRevenue, kPickup + 1);
  }
};

TEST_F(InterruptedFinalisationTest, RecordManagerDyingAtAnyRequestOfTheCopyLosesAndDoublesNothing) {
  // A whole run first, to find where the copy's inserts lie among the requests.
  Prepare();
  auto recording = std::make_unique<DyingTransport>(0, false);
  DyingTransport* dry = recording.get();
  FinaliseWith(std::move(recording));
  ExpectDayFinalisedOnce();
  int firstInsert = 0, lastInsert = 0;
  for (size_t i = 0; i < dry->operations.size(); ++i) {
    if (dry->operations[i] != rm_op::kInsert && dry->operations[i] != rm_bulk::kInsertMany) continue;
    if (firstInsert == 0) firstInsert = static_cast<int>(i) + 1;
    lastInsert = static_cast<int>(i) + 1;
  }
  ASSERT_GT(firstInsert, 2);
  ASSERT_EQ(std::count(dry->operations.begin(), dry->operations.end(), rm_bulk::kInsertMany), 1)
      << "the five entries in one request";
  ASSERT_EQ(std::count(dry->operations.begin(), dry->operations.end(), rm_op::kInsert), 1) << "the bill";

  // Before anything is stored (the clash check, the first manifest), every
  // request of the copy and the bill, and the closing requests after them.
  std::vector<int> points = {1, firstInsert / 2};
  for (int n = firstInsert - 2; n <= lastInsert + 3; ++n) points.push_back(n);
  for (int failFrom : points) {
    for (bool carriedOut : {false, true}) {
      SCOPED_TRACE("record manager dies at request " + std::to_string(failFrom) +
                   (carriedOut ? " after carrying it out" : " before carrying it out"));
      Prepare();
      const bool ended = FinaliseWith(std::make_unique<DyingTransport>(failFrom, carriedOut));
      if (failFrom >= firstInsert && failFrom <= lastInsert) {
        EXPECT_TRUE(FinalisationJournalExists()) << "cut short inside the copy";
        // Not back at a main screen whose log looks empty and refuses every save.
        EXPECT_TRUE(ended) << "the program goes on without a record manager";
      } else if (failFrom < firstInsert / 2 + 1) {
        EXPECT_FALSE(FinalisationJournalExists()) << "cut short before the question";
      }
      RestartAndFinaliseAgain();
      ExpectDayFinalisedOnce();
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
  }
}

// The state a stop between two file steps leaves: the history and the bill
// written (and the settings written when `settingsWritten`), the log still
// there unless `logDeleted`, and the journal.
struct StopCase {
  const char* name;
  bool settingsWritten;
  bool logDeleted;
};

class StoppedBetweenStepsTest : public InterruptedFinalisationTest, public ::testing::WithParamInterface<StopCase> {};

INSTANTIATE_TEST_SUITE_P(Stops, StoppedBetweenStepsTest,
                         ::testing::Values(StopCase{"BeforeTheSettings", false, false},
                                           StopCase{"BeforeTheLogIsDeleted", true, false},
                                           StopCase{"BeforeTheJournalIsRemoved", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(StoppedBetweenStepsTest, StartUpCompletesThePickupOnce) {
  const StopCase& c = GetParam();
  std::vector<ShipmentEntry> history = OldHistory();
  for (ShipmentEntry e : DayLog()) {
    e.PICKUPRECORD = kPickup;
    e.SHIPDATE = kJune14;
    history.push_back(e);
  }
  WriteHistory(history);
  WriteBills({Bill(kOldPickup, kJune14 - 1, Dollars(12.00)), Bill(kPickup, kJune14, kDayRevenue)});
  if (!c.logDeleted) WriteLog(DayLog());
  StartProgram(SettingsFor(c.settingsWritten ? kPickup + 1 : kPickup), {2, 3});
  WriteFinalisationJournal(kPickup, kJune14, kDayRevenue);
  ASSERT_TRUE(FinalisationJournalExists());

  RestartAndFinaliseAgain();

  EXPECT_TRUE(script().Saw("The finalization of PICKUP RECORD 123 456 78"));
  EXPECT_EQ(Printed(), "") << "nothing printed again";
  ExpectDayFinalisedOnce();
}

TEST_F(InterruptedFinalisationTest, JournalThatIsNotWholeIsDropped) {
  WriteLog(DayLog());
  Start();
  std::ofstream(kFinalisationJournalName, std::ios::binary) << "SHIPF";  // cut short
  EXPECT_FALSE(ResumeInterruptedFinalisation(state));
  EXPECT_FALSE(std::filesystem::exists(kFinalisationJournalName));
  EXPECT_EQ(Log().size(), DayLog().size());
}

// A member may plant anything under the journal's name: a FIFO (itself or
// behind a link) neither holds the desk at start-up nor is taken for one.
TEST_F(InterruptedFinalisationTest, PlantedFifoAsTheJournalIsDroppedWithoutWaiting) {
  for (const bool behindLink : {false, true}) {
    SCOPED_TRACE(behindLink ? "a link to a FIFO" : "a FIFO");
    Prepare();
    const std::string fifo = behindLink ? dir_.string() + "/elsewhere.fifo" : std::string(kFinalisationJournalName);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0660), 0);
    if (behindLink) {
      ASSERT_EQ(symlink(fifo.c_str(), kFinalisationJournalName), 0);
    }
    std::promise<bool> resumed;
    std::future<bool> answer = resumed.get_future();
    std::thread desk([&] { resumed.set_value(ResumeInterruptedFinalisation(state)); });
    const bool waited = answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (waited) close(open(fifo.c_str(), O_WRONLY));  // let it go on, to end the test
    desk.join();
    EXPECT_FALSE(waited) << "the desk waited on the FIFO";
    EXPECT_FALSE(answer.get());
    EXPECT_EQ(Log().size(), DayLog().size());
  }
}

// --- the real record manager, killed ------------------------------------------------

// The socket transport to recmgr, which kills recmgr with SIGKILL right
// after it carried out request `killAt` (whose answer is then lost).
class KillingTransport : public RecordManagerTransport {
 public:
  KillingTransport(RecmgrProcess& process, int killAt) : process_(process), killAt_(killAt) {}
  int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
               uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) override {
    const int16_t status = socket_->Call(operation, positionBlock, data, dataLength, keyBuffer, keyLength, keyNumber);
    if (++count_ != killAt_) return status;
    process_.Kill();
    return rm_status::kNotLoaded;
  }

 private:
  std::unique_ptr<RecordManagerTransport> socket_ = MakeSocketTransport();
  RecmgrProcess& process_;
  int killAt_;
  int count_ = 0;
};

TEST_F(InterruptedFinalisationTest, RecmgrKilledDuringTheCopyThenRestarted) {
  // Where the history's insert (all entries in one request) and the bill
  // insert lie among the requests.
  Prepare();
  auto recording = std::make_unique<DyingTransport>(0, false);
  DyingTransport* dry = recording.get();
  FinaliseWith(std::move(recording));
  std::vector<int> inserts;
  for (size_t i = 0; i < dry->operations.size(); ++i)
    if (dry->operations[i] == rm_op::kInsert || dry->operations[i] == rm_bulk::kInsertMany)
      inserts.push_back(static_cast<int>(i) + 1);
  ASSERT_EQ(inserts.size(), 2u);

  const std::string socketPath = (dir_ / "recmgr.sock").string();
  for (int killAt : {inserts[0], inserts[0] + 1, inserts[1]}) {
    SCOPED_TRACE("recmgr killed after request " + std::to_string(killAt));
    Prepare();
    seams_.UseTransport(nullptr);  // the in-process engine lets go of the files
    RecmgrProcess recmgr(socketPath);
    EXPECT_TRUE(FinaliseWith(std::make_unique<KillingTransport>(recmgr, killAt)))
        << "the program goes on without a record manager";
    EXPECT_TRUE(FinalisationJournalExists()) << "the finalisation was cut short";

    recmgr.Start();
    seams_.UseTransport(MakeSocketTransport());
    NewConsole();
    script().Type("\rY\r\r");
    StartProgram();
    EXPECT_TRUE(ResumeInterruptedFinalisation(state));
    ExpectDayFinalisedOnce();
    CloseAllKeyedFiles();
    ResetKeywordLayerForTests();
    seams_.UseTransport(nullptr);
    recmgr.Kill();
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
}

TEST_F(InterruptedFinalisationTest, AManifestCutShortByTheRecordManagerSaysSoInsteadOfATotal) {
  Prepare();
  auto dying = std::make_unique<DyingTransport>(0, false);
  DyingTransport* transport = dying.get();
  seams_.UseTransport(std::move(dying));
  StartProgram();
  // Read by single requests (the bulk one refused first): the first entry
  // and one more are read; the record manager is gone at the third read.
  transport->RefuseBulk();
  transport->FailFrom(transport->count() + 4);
  PrintManifest(state, state.currentFileName, "06-14-2024", kPickup);
  EXPECT_EQ(RecordManagerStatus, rm_status::kNotLoaded) << "the caller can tell the listing is cut short";
  const std::string bytes = Printed();
  EXPECT_EQ(bytes.find("UPS TOTAL REVENUE"), std::string::npos) << "no false total";
  EXPECT_NE(bytes.find(std::string(kManifestIncompleteLine) + " (record manager status 20)"),
            std::string::npos);

  // Through the finalisation: where the first manifest reads its entries
  // (the third read from the first, after the log's first entry and the
  // clash check's walk of the log) ...
  Prepare();
  auto recording = std::make_unique<DyingTransport>(0, false);
  DyingTransport* dry = recording.get();
  seams_.UseTransport(std::move(recording));
  script().Type("N\r");
  StartProgram();
  const size_t started = dry->operations.size();
  PrintManifestOfCurrentPickup(state, "06-14-2024");
  size_t manifestStart = 0;
  for (size_t i = started, firsts = 0; i < dry->operations.size(); ++i)
    if ((dry->operations[i] == rm_op::kGetFirst || dry->operations[i] == rm_bulk::kReadMany) && ++firsts == 3)
      manifestStart = i + 1;
  ASSERT_NE(manifestStart, 0u) << "no manifest was listed";

  // ... the record manager dies there: the same printout, the warning,
  // nothing stored.
  Prepare();
  dying = std::make_unique<DyingTransport>(static_cast<int>(manifestStart), false);
  seams_.UseTransport(std::move(dying));
  script().Type("\r\r\r");
  StartProgram();
  port_->Clear();
  try {
    PrintManifestOfCurrentPickup(state, "06-14-2024");
  } catch (const ProgramExit&) {
  }
  EXPECT_EQ(Printed().find("UPS TOTAL REVENUE"), std::string::npos);
  EXPECT_NE(Printed().find(kManifestIncompleteLine), std::string::npos);
  EXPECT_TRUE(script().Saw("The log could not be read to its end:"));
  seams_.UseTransport(nullptr);
  RestartRecordManager();
  ResetKeywordLayerForTests();
  EXPECT_FALSE(FinalisationJournalExists());
  EXPECT_EQ(History().size(), OldHistory().size()) << "nothing stored";
  EXPECT_EQ(Log().size(), DayLog().size()) << "the log is kept";
}

}  // namespace
}  // namespace shiptab

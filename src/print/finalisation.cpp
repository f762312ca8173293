// The finalisation of a pickup, its clash check and its journal.
#include "print/finalisation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "desk/billing_file.h"
#include "desk/billing_record.h"
#include "desk/chart_files.h"
#include "desk/desk_lock.h"
#include "desk/entry_files.h"
#include "desk/julian_date.h"
#include "desk/reference_lookup.h"
#include "desk/shipment_entry.h"
#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "desk_services/shared_settings.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/file_modes.h"
#include "print/manifest.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "ui/dialogs.h"

namespace shiptab {
namespace {

constexpr int32_t kFirstPickupRecordNumber = 10000000;
constexpr int32_t kLastPickupRecordNumber = 99999999;
constexpr char kJournalSideName[] = "upsfinal.tmp";
constexpr size_t kClashesShown = 20;  // references named in the clash warning
constexpr size_t kClashesPerLine = 5;

// --- the journal ---------------------------------------------------------------

struct FinalisationJournal {
  char magic[8];      // "SHIPFIN1"
  Le32 pickupRecord;  // the pickup being finalised
  Le32 shipDate;      // its day number (0 for no valid date)
  Le64 revenue;       // the revenue of its second manifest (Currency)
  Le32 check;         // FNV-1a of the bytes before it
};
static_assert(sizeof(FinalisationJournal) == 28);
static_assert(offsetof(FinalisationJournal, pickupRecord) == 8);
static_assert(offsetof(FinalisationJournal, check) == 24);
constexpr char kJournalMagic[8] = {'S', 'H', 'I', 'P', 'F', 'I', 'N', '1'};

uint32_t JournalCheck(const FinalisationJournal& j) {
  uint32_t hash = 2166136261u;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&j);
  for (size_t i = 0; i < offsetof(FinalisationJournal, check); ++i) {
    hash = (hash ^ bytes[i]) * 16777619u;
  }
  return hash;
}

[[noreturn]] void ThrowFileFailure(int error, const std::string& what) {
  throw PlatformFailure(FailureFromErrno(error, false), what + ": " + std::strerror(error));
}

// Makes the directory entry of `path` durable.
void SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowFileFailure(errno, "Cannot open " + directory);
  const int result = fsync(fd);
  const int error = errno;
  close(fd);
  if (result != 0) ThrowFileFailure(error, "Cannot sync " + directory);
}

FinalisationJournal MakeJournal(int32_t pickupRecord, int32_t shipDate, Currency revenue) {
  FinalisationJournal j{};
  std::memcpy(j.magic, kJournalMagic, sizeof j.magic);
  j.pickupRecord = pickupRecord;
  j.shipDate = shipDate;
  j.revenue = revenue;
  j.check = static_cast<int32_t>(JournalCheck(j));
  return j;
}

// Writes the journal whole or not at all: aside, synced, renamed over the
// journal's name, and the directory synced. Throws PlatformFailure.
void WriteJournal(const FinalisationJournal& j) {
  const std::string side = ResolveDosPath(kJournalSideName);
  const std::string path = ResolveDosPath(kFinalisationJournalName);
  unlink(side.c_str());  // a side file left by an earlier attempt
  const int fd = CreateFileWithOwnMode(side, O_WRONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileFailure(errno, "Cannot create " + side);
  const ssize_t written = write(fd, &j, sizeof j);
  int error = written < 0 ? errno : ENOSPC;
  const bool whole = written == static_cast<ssize_t>(sizeof j) && fsync(fd) == 0;
  if (!whole && written == static_cast<ssize_t>(sizeof j)) error = errno;
  close(fd);
  if (!whole) ThrowFileFailure(error, "Cannot write " + side);
  if (rename(side.c_str(), path.c_str()) != 0) ThrowFileFailure(errno, "Cannot rename " + side);
  SyncDirectoryOf(path);
}

// The journal left behind, if there is a whole one. A journal that is not
// whole (cut short before the rename) is removed.
std::optional<FinalisationJournal> ReadJournal() {
  if (!DosFileExists(kFinalisationJournalName)) return std::nullopt;
  const std::string path = ResolveDosPath(kFinalisationJournalName);
  FinalisationJournal j{};
  bool whole = false;
  // Only a regular file under that name: a planted link or FIFO is dropped
  // as not whole, without waiting on it.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st{};
  if (fd >= 0) {
    whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            read(fd, &j, sizeof j) == static_cast<ssize_t>(sizeof j) &&
            std::memcmp(j.magic, kJournalMagic, sizeof j.magic) == 0 &&
            static_cast<uint32_t>(j.check.get()) == JournalCheck(j);
    close(fd);
  }
  if (!whole) {
    DeleteDosFile(kFinalisationJournalName);
    return std::nullopt;
  }
  return j;
}

void RemoveJournal() {
  DeleteDosFile(kFinalisationJournalName);
  DeleteDosFile(kJournalSideName);
}

// --- warnings --------------------------------------------------------------------

// `underWay`: the journal is written, so the finalisation is completed later.
void WarnRecordManagerRefused(ProgramState& state, int16_t status, bool underWay) {
  std::vector<std::string> lines = {"", "", "The pickup record could not be finalized:",
                                    "the record manager answered status " + std::to_string(status) + "."};
  if (underWay) {
    lines.push_back("Nothing is lost: the finalization will be completed");
    lines.push_back("when the program is started again.");
  } else {
    lines.push_back("Nothing has been printed or stored.");
  }
  ShowWarningBox(state, lines, static_cast<int>(lines.size()) - 1);
}

// True when the manifest just printed listed the whole log: its listing
// ended at the end of the file, not at a read the record manager refused (a
// shorter listing would leave a bill of the wrong amount). Warns otherwise.
bool ListedWholeLog(ProgramState& state) {
  const int16_t status = RecordManagerStatus;  // of the read that ended the listing
  if (status == rm_status::kEndOfFile) return true;
  ShowWarningBox(state, {"", "", "The log could not be read to its end:",
                  "the record manager answered status " + std::to_string(status) + ".",
                  "The manifest is not complete and nothing has been stored."},
                 4);
  return false;
}

void WarnReferenceClashes(ProgramState& state, const std::vector<std::string>& references) {
  std::vector<std::string> lines = {"", "", "The shipping history already holds these Reference #s:"};
  std::string line;
  for (size_t i = 0; i < references.size() && i < kClashesShown; ++i) {
    line += (line.empty() ? "" : "  ") + references[i];
    if ((i + 1) % kClashesPerLine == 0) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (references.size() > kClashesShown) {
    lines.push_back("... and " + std::to_string(references.size() - kClashesShown) + " more.");
  }
  lines.push_back("Change them in the log before the pickup is finalized.");
  lines.push_back("Nothing has been printed or stored.");
  ShowWarningBox(state, lines, static_cast<int>(lines.size()) - 1);
}

void WarnAlreadyBilled(ProgramState& state, int32_t pickupRecord) {
  ShowWarningBox(state, {"", "",
                  "PICKUP RECORD " + PickupRecordText(pickupRecord) +
                      " is already in the billing history.",
                  "Change the Pickup Record number of the shipper setup",
                  "before the pickup is finalized.", "Nothing has been printed or stored."},
                 5);
}

// --- the directory to itself --------------------------------------------------

// Holds the run's lock on the data directory exclusive while it lives, when
// no other desk holds it; a run without a lock of its own (tests) goes on as
// before.
class DirectoryToItself {
 public:
  explicit DirectoryToItself(ProgramState& state) : lock_(state.deskLock) {
    if (lock_ == nullptr) return;
    result_ = lock_->HoldExclusiveWhileAlone();
    exclusive_ = result_ == DeskLock::Result::kTaken;
  }
  ~DirectoryToItself() {
    if (exclusive_) lock_->BackToShared();
  }
  DirectoryToItself(const DirectoryToItself&) = delete;
  DirectoryToItself& operator=(const DirectoryToItself&) = delete;
  DeskLock::Result result() const { return result_; }
  // Why the lock could not be taken (result() kFailed).
  std::string reason() const { return lock_ == nullptr ? "" : lock_->reason(); }

 private:
  DeskLock* lock_;
  DeskLock::Result result_ = DeskLock::Result::kTaken;
  bool exclusive_ = false;
};

// --- the clash check ---------------------------------------------------------------

enum class Check { kClear, kClash, kRefused };

// Looks every log entry's reference up in the history (when it exists) and
// the pickup record number in the billing history (when it exists). Shows the
// warning of what it finds. The log stays open; the others are closed again.
Check CheckForClashes(ProgramState& state, int32_t pickupRecord) {
  if (DosFileExists(kBillingFileName)) {
    std::string bills = kBillingFileName;
    OpenKeyedFile(bills, 0, kBillingRecordSize, kBillingRecordSize);
    int16_t status = RecordManagerStatus;
    if (status == rm_status::kSuccess) {
      BillingRecord bill{};
      std::string key = FourByteKey(pickupRecord);
      GetByKeyword(bills, kBillPickupKey, bill, key, "", "EQ");
      status = RecordManagerStatus;
      CloseKeyedFile(bills);
    }
    if (status == rm_status::kSuccess) {
      WarnAlreadyBilled(state, pickupRecord);
      return Check::kClash;
    }
    if (status != rm_status::kKeyNotFound) {
      WarnRecordManagerRefused(state, status, false);
      return Check::kRefused;
    }
  }
  if (!DosFileExists(kHistoryFileName)) return Check::kClear;

  std::string history = kHistoryFileName;
  OpenKeyedFile(history, 0, kShipmentEntrySize, kShipmentEntrySize);
  int16_t status = RecordManagerStatus;
  std::vector<std::string> clashes;
  if (status == rm_status::kSuccess) {
    // The log's references, walked many per request, then looked up.
    std::vector<std::string> references;
    std::string log = kLogFileName;
    std::string logKey(sizeof(ShipmentEntry::REFERENCE), ' ');
    ForEachRecord(log, kReferenceKey, rm_bulk::kFirst, logKey, kShipmentEntrySize,
                  [&](std::string_view record, std::string_view) {
                    references.push_back(RawText(EntryFromBytes(record).REFERENCE));
                    return true;
                  });
    status = RecordManagerStatus == rm_status::kEndOfFile ? rm_status::kSuccess : RecordManagerStatus;
    if (status == rm_status::kSuccess) {
      Result<std::vector<std::string>> held = ReferencesHeldIn(history, std::move(references));
      if (held.ok()) {
        for (const std::string& reference : *held)
          clashes.push_back(reference.substr(0, reference.find_last_not_of(' ') + 1));
      } else {
        status = RecordManagerStatus;
      }
    }
    CloseKeyedFile(history);
  }
  if (status != rm_status::kSuccess) {
    WarnRecordManagerRefused(state, status, false);
    return Check::kRefused;
  }
  if (!clashes.empty()) {
    WarnReferenceClashes(state, clashes);
    return Check::kClash;
  }
  return Check::kClear;
}

// --- the steps after the yes ---------------------------------------------------------

// Opens `file`, creating it with `create` when it does not exist. Returns the
// status (0 when open).
int16_t OpenOrCreate(const char* name, void (*create)(std::string&), uint16_t recordLength) {
  std::string file = name;
  if (!DosFileExists(file)) {
    create(file);
    if (RecordManagerStatus != rm_status::kSuccess) return RecordManagerStatus;
  }
  OpenKeyedFile(file, 0, recordLength, recordLength);
  return RecordManagerStatus;
}

// Copies every log entry into the history under the journal's pickup. An
// entry the history holds already under this pickup was copied before the
// interruption and is passed over. Returns 0, or the status that stopped it
// (kDuplicateKey for a reference the history holds from another pickup,
// which the check before printing rules out unless the log changed since).
int16_t CopyLogIntoHistory(const FinalisationJournal& j) {
  if (!DosFileExists(kLogFileName)) return rm_status::kSuccess;  // deleted already
  std::string log = kLogFileName;
  OpenKeyedFile(log, 0, kShipmentEntrySize, kShipmentEntrySize);
  if (RecordManagerStatus != rm_status::kSuccess) return RecordManagerStatus;
  std::string history = kHistoryFileName;

  std::vector<std::string> entries;
  std::string logKey(sizeof(ShipmentEntry::REFERENCE), ' ');
  ForEachRecord(log, kReferenceKey, rm_bulk::kFirst, logKey, kShipmentEntrySize,
                [&](std::string_view record, std::string_view) {
                  ShipmentEntry entry = EntryFromBytes(record);
                  entry.PICKUPRECORD = j.pickupRecord.get();
                  entry.SHIPDATE = j.shipDate.get();
                  entries.emplace_back(reinterpret_cast<const char*>(&entry), kShipmentEntrySize);
                  return true;
                });
  if (RecordManagerStatus != rm_status::kEndOfFile) return RecordManagerStatus;
  std::string key(sizeof(ShipmentEntry::REFERENCE), ' ');
  const std::vector<FoundRecord> inserted = InsertRecords(history, kReferenceKey, entries, key);
  if (RecordManagerStatus != rm_status::kSuccess) return RecordManagerStatus;
  std::vector<std::string> copiedBefore;
  for (size_t i = 0; i < inserted.size(); ++i) {
    if (inserted[i].status == rm_status::kDuplicateKey) copiedBefore.push_back(entries[i].substr(0, sizeof(ShipmentEntry::REFERENCE)));
  }
  const std::vector<FoundRecord> held = GetEqualRecords(history, kReferenceKey, copiedBefore, false, kShipmentEntrySize);
  if (RecordManagerStatus != rm_status::kSuccess) return RecordManagerStatus;
  for (const FoundRecord& found : held) {
    if (found.status != rm_status::kSuccess) return found.status;
    if (EntryFromBytes(found.record).PICKUPRECORD.get() != j.pickupRecord.get()) return rm_status::kDuplicateKey;
  }
  return rm_status::kSuccess;
}

// Inserts the journal's bill unless the pickup has one. Returns 0 or the status.
int16_t AddBill(const FinalisationJournal& j) {
  std::string bills = kBillingFileName;
  BillingRecord bill{};
  std::string key = FourByteKey(j.pickupRecord.get());
  GetByKeyword(bills, kBillPickupKey, bill, key, "", "EQ");
  if (RecordManagerStatus == rm_status::kSuccess) return rm_status::kSuccess;  // stored before
  if (RecordManagerStatus != rm_status::kKeyNotFound) return RecordManagerStatus;
  bill.pickupRecord = j.pickupRecord.get();
  bill.shipDate = j.shipDate.get();
  bill.amount = j.revenue.get();
  key = FourByteKey(j.pickupRecord.get());
  InsertRecord(bills, kBillPickupKey, bill, key, kBillingRecordSize);
  return RecordManagerStatus;
}

// CopyLogIntoHistory and AddBill inside one transaction of the record
// manager. Returns 0 once it has ended (committed), or the status that
// stopped it, the transaction then aborted.
int16_t CopyAndBillInOneTransaction(const FinalisationJournal& j) {
  BeginTransaction();
  int16_t status = RecordManagerStatus;
  if (status != rm_status::kSuccess) return status;
  status = CopyLogIntoHistory(j);
  if (status == rm_status::kSuccess) status = AddBill(j);
  if (status == rm_status::kSuccess) {
    EndTransaction();
    status = RecordManagerStatus;
  }
  if (status != rm_status::kSuccess) {
    AbortTransaction();  // its own status does not matter: the first failure is told
    RecordManagerStatus = status;
  }
  return status;
}

// Everything after the yes for the journal's pickup, each step safe to repeat. Returns true
// when the pickup is finalised and the journal removed; false after the
// warning of the status that stopped it (the journal stays).
bool CompleteFinalisation(ProgramState& state, const FinalisationJournal& j) {
  state.chartFiles.zones.Close();
  state.chartFiles.canadianZones.Close();

  int16_t status = OpenOrCreate(kHistoryFileName, &CreateHistoryFile, kShipmentEntrySize);
  if (status == rm_status::kSuccess) {
    status = OpenOrCreate(kBillingFileName, &CreateBillingFile, kBillingRecordSize);
  }
  // The copy and the bill become durable together, in one commit; cut
  // short, none of it stays, and the journal has it done again.
  if (status == rm_status::kSuccess) status = CopyAndBillInOneTransaction(j);
  if (status != rm_status::kSuccess) {
    WarnRecordManagerRefused(state, status, true);
    return false;
  }

  HandleRuntimeError(state, [&] {
    UpdateSettingsUnderLock(state, [&](ShipperSettings& settings) {
      settings.pickupRecordNumber = NextPickupRecordNumber(j.pickupRecord.get());
      return true;
    });
  });

  CloseAllKeyedFiles();
  CloseChartFiles(state.chartFiles);
  HandleRuntimeError(state, [] { DeleteDosFile(kLogFileName); });
  HandleRuntimeError(state, [] { RemoveJournal(); });
  return true;
}

}  // namespace

void WriteFinalisationJournal(int32_t pickupRecord, int32_t shipDate, Currency revenue) {
  WriteJournal(MakeJournal(pickupRecord, shipDate, revenue));
}

bool FinalisationJournalExists() { return ReadJournal().has_value(); }

int32_t NextPickupRecordNumber(int32_t number) {
  if (number >= kLastPickupRecordNumber) return kFirstPickupRecordNumber;
  return number + 1;
}

void PrintManifestOfCurrentPickup(ProgramState& state, const std::string& shipDateText) {
  if (ResumeInterruptedFinalisation(state)) return;
  if (ReadFirstEntry(state)) {
    FinalisePickup(state, shipDateText);
  } else {
    ReopenDataFiles(state);
  }
}

void FinalisePickup(ProgramState& state, const std::string& shipDateText) {
  if (ResumeInterruptedFinalisation(state)) return;
  // The log is this desk's alone for the whole finalisation: another desk
  // that has it open must close it first.
  const DirectoryToItself alone(state);
  if (alone.result() == DeskLock::Result::kBusy) {
    ShowWarningBox(state, {"", "", kOpenAtAnotherDeskLine1, kOpenAtAnotherDeskLine2}, 3);
    ReopenDataFiles(state);
    return;
  }
  if (alone.result() == DeskLock::Result::kFailed) {
    ShowWarningBox(state, {"", "", std::string("The lock file ") + kDeskLockFileName + " cannot be used:",
                           alone.reason().substr(0, 60) + ".", "Nothing has been printed or stored."},
                   4);
    ReopenDataFiles(state);
    return;
  }
  HandleRuntimeError(state, [&] { RefreshSettings(state); });  // the number on file now
  const int32_t pickupRecord = state.settings.pickupRecordNumber.get();
  if (CheckForClashes(state, pickupRecord) == Check::kClear) {
    Currency revenue = PrintManifest(state, state.currentFileName, shipDateText, pickupRecord);
    if (revenue > kManifestStopped && ListedWholeLog(state)) {
      revenue = PrintManifest(state, state.currentFileName, shipDateText, pickupRecord);
      if (ListedWholeLog(state) && AskYesNo("Finalize current SHIPTAB") == 1) {
        const FinalisationJournal journal =
            MakeJournal(pickupRecord, DateTextToJulian(shipDateText), revenue);
        HandleRuntimeError(state, [&] { WriteJournal(journal); });
        CompleteFinalisation(state, journal);
      }
    }
  }
  ReopenDataFiles(state);
}

bool ResumeInterruptedFinalisation(ProgramState& state) {
  const std::optional<FinalisationJournal> journal = HandleRuntimeError(state, [] { return ReadJournal(); });
  if (!journal) return false;
  ShowWarningBox(state, {"", "",
                  "The finalization of PICKUP RECORD " + PickupRecordText(journal->pickupRecord.get()),
                  "was interrupted.  It will be completed now."},
                 3);
  CompleteFinalisation(state, *journal);
  ReopenDataFiles(state);
  return true;
}

}  // namespace shiptab

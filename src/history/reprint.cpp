// The reprint of a prior manifest through the work file "upstemp.dat".
#include "history/reprint.h"

#include <cctype>
#include <vector>

#include "desk/billing_file.h"
#include "desk/entry_files.h"
#include "desk/julian_date.h"
#include "desk/shipment_entry.h"
#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "platform/dos_files.h"
#include "print/manifest.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "ui/dialogs.h"

namespace shiptab {
namespace {

// Eight characters hold at most 99999999, so a number typed in this field always fits 32 bits.
constexpr int kNumberLength = 8;

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Copies the pickup whose first entry (by key 3) is in `entry` into a new
// work file. Returns false, with a warning, when the work file cannot be made.
bool CopyPickupIntoWorkFile(const ProgramState& state, std::string& history, ShipmentEntry& entry,
                            int32_t number) {
  std::string work = kReprintFileName;
  CreateReprintFile(work);
  // The open is tried only after a successful create. A failed create leaves its status standing,
  // so the single test below catches either step and the warning shows the status of the one that
  // failed.
  if (RecordManagerStatus == rm_status::kSuccess) {
    OpenKeyedFile(work, 0, kShipmentEntrySize, kShipmentEntrySize);
  }
  if (RecordManagerStatus != rm_status::kSuccess) {
    ShowWarningBox(state, {"", "", "The reprint work file could not be made:",
                    "the record manager answered status " + std::to_string(RecordManagerStatus) + "."},
                   3);
    return false;
  }
  // The pickup's entries from the history (the first is in `entry`), read
  // many per request along the pickup key, then inserted many per request.
  std::vector<std::string> entries = {std::string(reinterpret_cast<const char*>(&entry), kShipmentEntrySize)};
  // The walk starts after the record that the caller's EQ read found, which is why that first
  // entry is put into the list by hand above. A different read on the history between the two
  // would move the starting point.
  std::string pickupKey = FourByteKey(number);
  ForEachRecord(history, kPickupRecordKey, rm_bulk::kAfterCurrent, pickupKey, kShipmentEntrySize,
                [&](std::string_view record, std::string_view) {
                  entry = EntryFromBytes(record);
                  // Along the pickup key the entries of one pickup lie together, so the first
                  // other number ends the walk. By then that foreign record is already in the
                  // caller's entry, but not in the list.
                  if (entry.PICKUPRECORD.get() != number) return false;
                  entries.emplace_back(record);
                  return true;
                });
  // One commit for the whole copy: the work file is deleted straight after.
  BeginTransaction();
  // If the transaction cannot be started the entries are still inserted, one way or the other; the
  // flag keeps EndTransaction from being called for a transaction that never began.
  const bool inTransaction = RecordManagerStatus == rm_status::kSuccess;
  std::string key(sizeof entry.REFERENCE, ' ');
  (void)InsertRecords(work, kReferenceKey, entries, key);
  if (inTransaction) EndTransaction();
  return true;
}

}  // namespace

// Reading stops at the first character that is not a blank, a digit or a leading sign: "1 2 34"
// gives 1234, "-12x" gives -12 and "12-3" gives 12.
int32_t TypedNumber(const std::string& text) {
  int64_t value = 0;
  bool negative = false, signSeen = false;
  for (char c : text) {
    if (c == ' ') continue;
    // A sign counts only once and only before the first digit, since a digit sets signSeen too. A
    // second sign falls through to the digit test and ends the number, so "--5" gives 0.
    if (!signSeen && value == 0 && (c == '-' || c == '+')) {
      negative = c == '-';
      signSeen = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    signSeen = true;
    // The value stops growing once it is past the 32-bit range, so the 64-bit sum cannot overflow
    // however long the text is. "99999999999" stops at 9999999999 and is then cut to 2147483647;
    // with a minus sign it becomes -2147483647.
    if (value <= INT32_MAX) value = value * 10 + (c - '0');
  }
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

void ReprintPriorManifest(ProgramState& state) {
  const std::vector<std::string> lines = {"", "REPRINT PRIOR PICKUP RECORD", "Enter the pickup record that",
                                          "you would like to reprint.", "Do NOT include any spaces."};
  std::string typed;
  InputBox(lines, typed, kNumberLength);
  if (IsBlank(typed)) return;
  if (!DosFileExists(kHistoryFileName)) return;
  const int32_t number = TypedNumber(typed);
  // The current file must be closed while its name is still in the state, because the next line
  // overwrites it. From here on each path has to reach the mode test at the end, which makes the
  // right file current again.
  CloseKeyedFile(state.currentFileName);
  state.currentFileName = kHistoryFileName;
  OpenKeyedFile(state.currentFileName, 0, kShipmentEntrySize, kShipmentEntrySize);

  ShipmentEntry entry = BlankEntry();
  std::string key = FourByteKey(number);
  GetByKeyword(state.currentFileName, kPickupRecordKey, entry, key, "", "EQ");
  if (RecordManagerStatus != rm_status::kSuccess) {
    ShowWarningBox(state, {"", "", "The PICKUP RECORD that you entered", "could not be located.  Please check",
                    "the number and try again!"},
                   4);
  } else {
    // The date is taken before the copy, because the copy uses entry as its read buffer and may
    // leave it holding an entry of the next pickup.
    const int32_t shipDate = entry.SHIPDATE.get();
    std::string history = state.currentFileName;
    if (CopyPickupIntoWorkFile(state, history, entry, number)) {
      PrintManifest(state, kReprintFileName, JulianToDateText(shipDate), number);
    }
    // This also runs when the copy failed, so a work file that was only half set up is closed and
    // deleted as well.
    std::string work = kReprintFileName;
    CloseKeyedFile(work);
    CloseKeyedFile(history);
    HandleRuntimeError(state, [] { DeleteDosFile("UPSTEMP.DAT"); });
  }

  if (state.historyMode != 0) {
    state.currentFileName = kHistoryFileName;
    OpenKeyedFile(state.currentFileName, 0, kShipmentEntrySize, kShipmentEntrySize);
    ReadFirstEntry(state);
  } else {
    ReopenDataFiles(state);
  }
}

}  // namespace shiptab

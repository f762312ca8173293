// Saving, abandoning and deleting entries of the log.
#include "log/save_entry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk/customer_operations.h"
#include "desk/desk_lock.h"
#include "desk/entry_files.h"
#include "desk/reference_number.h"
#include "desk/field_text.h"
#include "desk/valid_zones.h"
#include "desk_services/data_files.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "desk_services/shared_settings.h"
#include "log/main_screen.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "ui/dialogs.h"
#include "ui/widget_keys.h"

namespace shiptab {

namespace {

constexpr char kCorrectOrEscape[] = "Please correct or press ESCape to exit.";

// Why the record manager refused a write of the entry with `reference`.
std::string RefusalReason(int16_t status, std::string reference) {
  std::replace(reference.begin(), reference.end(), '\0', ' ');
  if (status == rm_status::kDuplicateKey)
    return "Reference # " + widget::TrimRight(reference) + " is already in the log.";
  return "The RECORD MANAGER refused it (status " + std::to_string(status) + ").";
}

// The warning of an insert or update that the record manager refused: the
// form stays open with the entry as typed.
void ShowNotSaved(ProgramState& state, int16_t status, const std::string& reference) {
  ShowWarningBox(state, {"", "", "This record has NOT been saved!", RefusalReason(status, reference),
                  kCorrectOrEscape},
                 4);
}

// Adds one to the default reference when the saved entry carries it, and
// writes the settings back; the number is the one on file now, which other
// desks advance too.
void AdvanceDefaultReference(ProgramState& state, const ShipmentEntry& saved) {
  const std::string reference = RawText(saved.REFERENCE);
  HandleRuntimeError(state, [&] {
    UpdateSettingsUnderLock(state, [&](ShipperSettings& settings) {
      const int64_t next = DefaultReference(settings);
      if (!TakesDefaultReference(reference, next)) return false;
      SetDefaultReference(settings, next + 1);
      return true;
    });
  });
}

// Fills the customer buffer from the saved entry (text fields blank-padded).
void CustomerFromEntry(const ShipmentEntry& e, CustomerRecord& c) {
  SetFieldText(c.receiverCompany, ShownText(e.COMPANY));
  SetFieldText(c.receiverName, ShownText(e.NAME));
  SetFieldText(c.address, ShownText(e.ADDRESS));
  SetFieldText(c.city, ShownText(e.CITY));
  SetFieldText(c.state, ShownText(e.STATE));
  SetFieldText(c.zipCode, ShownText(e.ZIP));
  c.zone = e.ZONE.get();
  const int16_t flags = c.customerFlags.get();
  c.customerFlags = static_cast<int16_t>(e.RESDEL.get() != 0 ? (flags | kResidentialCustomer)
                                                             : (flags & ~kResidentialCustomer));
}

// The new-customer offer after a new entry was saved. A number already on
// file is named and asked for again; a blank number saves no customer.
void OfferNewCustomer(ProgramState& state, const ShipmentEntry& saved) {
  if (AskYesNo("This Customer was not found in CUSTOMER DATABASE!  Save customer") == 0) return;
  state.customerBuffer = BlankCustomer();
  CustomerRecord& customer = state.customerBuffer;
  CustomerFromEntry(saved, customer);
  const std::vector<std::string> lines = {
      "", "ADD NEW CUSTOMER ACCOUNT", "Please enter a customer number for customer:",
      ShownText(saved.COMPANY), "The number that you enter now will be used to lookup this customer.",
      "You may use any combination of up to 14 alpha or numeric characters.",
      "It may not be left blank!"};
  for (;;) {
    std::string number;
    InputBox(lines, number, 14);
    SetFieldText(customer.accountNumber, number);
    const std::string account = widget::TrimRight(RawText(customer.accountNumber));
    if (account.empty()) return;
    const int16_t status = InsertCustomer(customer);
    if (status == rm_status::kSuccess) return;
    if (status == rm_status::kDuplicateKey) {
      ShowWarningBox(state, {"", "", "Customer number " + account + " is already on file!",
                      "Please enter another number, or leave it blank",
                      "to save no customer."},
                     4);
      continue;
    }
    ShowWarningBox(state, {"", "", "The customer has NOT been saved!",
                    "The RECORD MANAGER refused it (status " + std::to_string(status) + ")."},
                   3);
    return;
  }
}

// Ends this desk's lock on the entry it last read locked, so that the other
// desks may change it; the status of the request before stays.
void ReleaseEntryLock(ProgramState& state) {
  const int16_t status = RecordManagerStatus;
  UnlockRecord(state.currentFileName);
  RecordManagerStatus = status;
}

bool InsertNewEntry(ProgramState& state, EntryFormState& form) {
  ShipmentEntry& e = state.currentEntry;
  std::replace(std::begin(e.INSTRUCTIONS), std::end(e.INSTRUCTIONS), '\0', ' ');

  // Insert and re-read separately, so that a refused insert is told apart
  // from its re-read and the entry in memory is never half overwritten.
  ShipmentEntry inserted = e;
  std::string key = RawText(e.REFERENCE);
  InsertRecord(state.currentFileName, kReferenceKey, inserted, key, kShipmentEntrySize);
  if (RecordManagerStatus != rm_status::kSuccess) {
    ShowNotSaved(state, RecordManagerStatus, RawText(e.REFERENCE));
    return false;
  }
  ShipmentEntry reread = e;
  key = RawText(e.REFERENCE);
  RereadCurrent(state.currentFileName, kReferenceKey, reread, key, "NOWAIT");
  if (RecordManagerStatus == rm_status::kSuccess) e = reread;
  ReleaseEntryLock(state);

  AdvanceDefaultReference(state, e);
  form.returnReference = RawText(e.REFERENCE);
  if (!form.customerFound && HasOption(state.settings, OptionFlag::NewCustomers))
    OfferNewCustomer(state, e);
  return true;
}

// True, after telling the operator (`first` says what did not happen), when
// another desk has the data directory to itself: a finalisation is taking
// the log into the history, and a change now could be lost. A desk whose
// lock file was replaced under it takes the lock on the new one first (or
// learns that a finalisation holds it), so that it is never left holding a
// lock nobody else sees.
bool FinalisationElsewhere(const ProgramState& state, const char* first) {
  DeskLock::Result renewed = DeskLock::Result::kTaken;
  if (state.deskLock != nullptr && state.deskLock->held()) {
    renewed = state.deskLock->Renew();
  } else if (DeskLock::HeldExclusivelyElsewhere()) {
    renewed = DeskLock::Result::kBusy;
  }
  if (renewed == DeskLock::Result::kTaken) return false;
  if (renewed == DeskLock::Result::kFailed) {
    ShowWarningBox(state, {"", "", first, std::string("The lock file ") + kDeskLockFileName + " cannot be used:",
                           state.deskLock->reason().substr(0, 60) + "."},
                   4);
    return true;
  }
  ShowWarningBox(state, {"", "", first, kFinalisationElsewhereLine1, kFinalisationElsewhereLine2}, 4);
  return true;
}

// True, after telling the operator, when the log this desk has open was
// finalized at another desk since, so that an update or a delete would act
// on an entry that is in the history now. Either way the files are opened
// again, so that a new entry (`newEntry`, never refused here) goes into the
// new log; the entry in memory stays as typed when `keepEntry`.
bool LogFinalizedElsewhere(ProgramState& state, bool newEntry, bool keepEntry, const char* first) {
  if (!LogReplacedSinceOpened(state)) return false;
  const ShipmentEntry typed = state.currentEntry;
  ReopenDataFiles(state);
  if (keepEntry) state.currentEntry = typed;
  if (newEntry) return false;
  ShowWarningBox(state, {"", "", first, "The log was finalized at another desk meanwhile:",
                         "this entry is in the shipping history now."},
                 4);
  return true;
}

// True when two entries hold the same 246 bytes.
bool SameBytes(const ShipmentEntry& a, const ShipmentEntry& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Another desk changed the entry since this one read it: nothing is written,
// and the entry as stored now becomes the one shown.
void ShowChangedElsewhere(ProgramState& state, const ShipmentEntry& stored) {
  ShowWarningBox(state, {"", "", kChangedAtAnotherDesk,
                         "It is shown as it is stored now; nothing has been overwritten."},
                 3);
  state.currentEntry = stored;
  ShowCurrentEntry(state);
}

bool UpdateStoredEntry(ProgramState& state, EntryFormState& form) {
  // Stand on the stored entry first, locked: the update rewrites the current
  // record, and only while it is still the one the form started from.
  ShipmentEntry stored = BlankEntry();
  std::string key = form.returnReference;
  GetByKeyword(state.currentFileName, kReferenceKey, stored, key, "NOWAIT", "EQ");
  if (RecordManagerStatus == rm_status::kSuccess && !SameBytes(stored, form.startedFrom)) {
    ReleaseEntryLock(state);
    ShowChangedElsewhere(state, stored);
    form.startedFrom = stored;
    return false;
  }
  if (RecordManagerStatus == rm_status::kSuccess) {
    key = RawText(state.currentEntry.REFERENCE);
    UpdateRecord(state.currentFileName, kReferenceKey, state.currentEntry, key,
                 kShipmentEntrySize);
    ReleaseEntryLock(state);
  }
  if (RecordManagerStatus != rm_status::kSuccess) {
    ShowNotSaved(state, RecordManagerStatus, RawText(state.currentEntry.REFERENCE));
    return false;
  }
  return true;
}

}  // namespace

bool EntryIsValid(ProgramState& state) {
  const ShipmentEntry& e = state.currentEntry;
  if (ShownText(e.REFERENCE) == std::string(sizeof e.REFERENCE, ' ')) return false;
  if (!IsValidZone(e.ZONE.get())) return false;
  const int weight = e.LBS.get();
  return (weight >= 1 && weight <= 70) || weight == 99;
}

bool SaveEntry(ProgramState& state, EntryFormState& form) {
  if (!EntryIsValid(state)) {
    ShowWarningBox(state, {"", "", "Invalid data has been entered for this record.", kCorrectOrEscape}, 3);
    return false;
  }
  constexpr char kNotSaved[] = "This record has NOT been saved!";
  if (FinalisationElsewhere(state, kNotSaved)) return false;
  if (LogFinalizedElsewhere(state, !form.updateMode, true, kNotSaved)) return false;
  const bool saved = form.updateMode ? UpdateStoredEntry(state, form) : InsertNewEntry(state, form);
  if (!saved) return false;
  ShowMainScreenImage();
  return true;
}

void AbandonEntry(ProgramState& state, EntryFormState& form) {
  if (!form.returnReference.empty() && form.returnReference[0] != '\0') {
    std::string key = form.returnReference;
    if (!ReadIntoCurrentEntry(state, "EQ", kReferenceKey, key) && !ReadFirstEntry(state))
      state.currentEntry = BlankEntry();
  } else {
    state.currentEntry = BlankEntry();
  }
  ShowMainScreenImage();
}

void DeleteCurrentEntry(ProgramState& state) {
  if (state.historyMode != 0 || EntryIsAbsent(state.currentEntry)) return;
  if (AskYesNo("Delete this record") == 0) return;
  if (FinalisationElsewhere(state, "This record has NOT been deleted!")) return;
  if (LogFinalizedElsewhere(state, false, false, "This record has NOT been deleted!")) {
    ShowMainScreenImage();
    return;
  }
  // Stand on the entry shown, locked, so that the delete removes exactly
  // that one, and only as the operator saw it.
  ShipmentEntry stored = BlankEntry();
  std::string key = RawText(state.currentEntry.REFERENCE);
  GetByKeyword(state.currentFileName, kReferenceKey, stored, key, "NOWAIT", "EQ");
  if (RecordManagerStatus == rm_status::kSuccess && !SameBytes(stored, state.currentEntry)) {
    ReleaseEntryLock(state);
    ShowWarningBox(state, {"", "", "This record has NOT been deleted!", kChangedAtAnotherDesk}, 3);
    state.currentEntry = stored;
    return;
  }
  if (RecordManagerStatus == rm_status::kSuccess) {
    DeleteRecord(state.currentFileName, kReferenceKey);
    ReleaseEntryLock(state);
  }
  if (RecordManagerStatus != rm_status::kSuccess) {
    ShowWarningBox(state, {"", "", "This record has NOT been deleted!",
                    "The RECORD MANAGER refused it (status " +
                        std::to_string(RecordManagerStatus) + ")."},
                   3);
    return;
  }
  ReopenDataFiles(state);
}

}  // namespace shiptab

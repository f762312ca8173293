// Opening, rebuilding and reading the keyed data files of the main program.
#include "desk_services/data_files.h"

#include <vector>

#include "desk/customer_file.h"
#include "desk/customer_record.h"
#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "platform/dos_files.h"
#include "printing/label_sink.h"
#include "printing/printer_port.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "ui/screen_primitives.h"

namespace shiptab {

void EndForMissingRecordManager(const ProgramState& state) {
  ClearScreen();
  const RecordManagerFailure failure = LastRecordManagerFailure();
  if (failure.kind == RecordManagerFailureKind::kBusy ||
      failure.kind == RecordManagerFailureKind::kUntrusted ||
      failure.kind == RecordManagerFailureKind::kNoAnswer) {
    const char* first = failure.kind == RecordManagerFailureKind::kBusy
                            ? "The RECORD MANAGER is running but BUSY!"
                        : failure.kind == RecordManagerFailureKind::kUntrusted
                            ? "The RECORD MANAGER cannot be trusted!"
                            : "The RECORD MANAGER does not answer!";
    ShowWarningBox(state, {"", "", first, "", failure.reason.substr(0, 70),
                           "Please try again later or ask the system administrator."},
                   5);
    ClearScreen();
    throw ProgramExit(kNoRecordManagerExitCode);
  }
  // Element 0 is not read; line 1 is the title the box replaces.
  ShowWarningBox(state,
      {"", "", "The RECORD MANAGER is NOT active!", "", "This program should be started using the",
       std::string(kLauncherName) + " file which will start the RECORD MANAGER",
       "for use with this program."},
      6);
  ClearScreen();
  throw ProgramExit(kNoRecordManagerExitCode);
}

namespace {

// Shows that the keyed file `name` exists but cannot be used (status
// `status` of its open) and ends the program; nothing is changed or made.
[[noreturn]] void EndForUnusableFile(const ProgramState& state, const std::string& name,
                                     int16_t status) {
  ClearScreen();
  const std::string reason = status == rm_status::kNotKeyedFile
                                 ? "It is not a keyed file of this program."
                                 : "The record manager answered status " + std::to_string(status) + ".";
  std::string shown = name.substr(name.find_last_of('/') + 1);  // without its directory
  shown.erase(shown.find_last_not_of(" \0", std::string::npos, 2) + 1);
  ShowWarningBox(state, {"", "", "The file " + shown + " cannot be opened.", reason,
                         "Nothing has been changed."},
                 4);
  ClearScreen();
  throw ProgramExit(kUnusableDataFileExitCode);
}

// Opens the keyed file `name` with records of `length`, ending the program
// when no record manager answers or the file cannot be used.
void OpenOrEnd(const ProgramState& state, std::string& name, uint16_t length) {
  OpenKeyedFile(name, 0, length, length);
  if (RecordManagerStatus == rm_status::kNotLoaded) EndForMissingRecordManager(state);
  if (RecordManagerStatus != rm_status::kSuccess) EndForUnusableFile(state, name, RecordManagerStatus);
}

// Tells the operator, after a read refused because another desk's
// transaction holds the log, that the log is being changed there (never an
// empty log shown in silence); `after` says what happens next.
void TellLogHeldElsewhere(const ProgramState& state, const char* after) {
  ShowWarningBox(state, {"", "", "The log is being changed at another desk...", after}, 3);
}

}  // namespace

bool ReadIntoCurrentEntry(ProgramState& state, std::string_view operationWord,
                          int16_t keyNumber, std::string& keyBuffer) {
  ShipmentEntry entry = BlankEntry();
  GetByKeyword(state.currentFileName, keyNumber, entry, keyBuffer, "", operationWord);
  if (RecordManagerStatus == rm_status::kFileInTransaction) {
    TellLogHeldElsewhere(state, "It can be read once that desk has finished.");
    RecordManagerStatus = rm_status::kFileInTransaction;
  }
  if (RecordManagerStatus != rm_status::kSuccess) return false;
  state.currentEntry = entry;
  return true;
}

bool ReadFirstEntry(ProgramState& state) {
  std::string key(11, ' ');
  return ReadIntoCurrentEntry(state, "LO", kReferenceKey, key);
}

void OpenLogAndCustomerFiles(ProgramState& state) {
  if (!DosFileExists(state.currentFileName)) CreateLogFile(state.currentFileName);
  OpenOrEnd(state, state.currentFileName, kShipmentEntrySize);
  state.logIdentity = DosFileIdentity(state.currentFileName);
  // Held by another desk's transaction: told (ReadIntoCurrentEntry), then
  // read again, so that the log is never shown empty while it has entries.
  while (!ReadFirstEntry(state) && RecordManagerStatus == rm_status::kFileInTransaction) {
  }
  if (RecordManagerStatus != rm_status::kSuccess) {
    // A record manager gone since the files were opened: the keyword layer
    // keeps the slot of a file whose close failed and so "opens" it without
    // asking; the first read is the request that finds it gone.
    if (RecordManagerStatus == rm_status::kNotLoaded) EndForMissingRecordManager(state);
    state.currentEntry = BlankEntry();
  }

  std::string customers = kCustomerFileName;
  if (!DosFileExists(customers)) CreateCustomerFile();
  OpenOrEnd(state, customers, kCustomerRecordSize);
}

bool LogReplacedSinceOpened(const ProgramState& state) {
  if (state.historyMode != 0 || state.logIdentity == FileIdentity{}) return false;
  return DosFileIdentity(kLogFileName) != state.logIdentity;
}

void CloseEveryFile(ProgramState& state) {
  CloseAllKeyedFiles();
  CloseChartFiles(state.chartFiles);
  ActivePrinterPort().Close();
  if (LabelSink* labels = ActiveLabelSink()) labels->Close();
}

void ReopenDataFiles(ProgramState& state) {
  CloseAllKeyedFiles();
  CloseChartFiles(state.chartFiles);
  state.currentFileName = kLogFileName;
  OpenLogAndCustomerFiles(state);
  state.historyMode = 0;
  if (state.currentIndex > kLogKeyCount || state.currentIndex < 1) state.currentIndex = 1;
  ReopenChartFiles(state.chartFiles);
}

}  // namespace shiptab

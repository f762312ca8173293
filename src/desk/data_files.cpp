// Opening, rebuilding and reading the keyed data files of the main program.
#include "desk/data_files.h"

#include <vector>

#include "desk/customer_file.h"
#include "desk/customer_record.h"
#include "desk/entry_files.h"
#include "desk/program_state.h"
#include "desk/shipment_entry.h"
#include "platform/dos_files.h"
#include "platform/printer_port.h"
#include "desk/runtime_errors.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"
#include "ui/screen_primitives.h"

namespace shiptab {

namespace {

// Shows the warning that no record manager answers and ends the program.
[[noreturn]] void EndForMissingRecordManager(const ProgramState& state) {
  ClearScreen();
  // Element 0 is not read; line 1 is the title the box replaces.
  ShowWarningBox(state, 
      {"", "", "The RECORD MANAGER is NOT active!", "", "This program should be started using the",
       std::string(kLauncherName) + " file which will start the RECORD MANAGER",
       "for use with this program."},
      6);
  ClearScreen();
  throw ProgramExit(kNoRecordManagerExitCode);
}

}  // namespace

bool ReadIntoCurrentEntry(ProgramState& state, std::string_view operationWord,
                          int16_t keyNumber, std::string& keyBuffer) {
  ShipmentEntry entry = BlankEntry();
  GetByKeyword(state.currentFileName, keyNumber, entry, keyBuffer, "", operationWord);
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
  OpenKeyedFile(state.currentFileName, 0, kShipmentEntrySize, kShipmentEntrySize);
  if (RecordManagerStatus == rm_status::kNotLoaded) EndForMissingRecordManager(state);
  if (!ReadFirstEntry(state)) {
    // A record manager gone since the files were opened: the keyword layer
    // keeps the slot of a file whose close failed and so "opens" it without
    // asking; the first read is the request that finds it gone.
    if (RecordManagerStatus == rm_status::kNotLoaded) EndForMissingRecordManager(state);
    state.currentEntry = BlankEntry();
  }

  std::string customers = kCustomerFileName;
  if (!DosFileExists(customers)) CreateCustomerFile();
  OpenKeyedFile(customers, 0, kCustomerRecordSize, kCustomerRecordSize);
}

void CloseEveryFile(ProgramState& state) {
  CloseAllKeyedFiles();
  CloseChartFiles(state.chartFiles);
  ActivePrinterPort().Close();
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

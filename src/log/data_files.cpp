// Opening, rebuilding and reading the keyed data files of the main program.
#include "log/data_files.h"

#include <vector>

#include "customers/customer_file.h"
#include "customers/customer_record.h"
#include "log/entry_files.h"
#include "log/program_state.h"
#include "log/shipment_entry.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "print/runtime_errors.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {

namespace {

// Shows the warning that no record manager answers and ends the program.
[[noreturn]] void EndForMissingRecordManager() {
  ClearScreen();
  // Element 0 is not read; line 1 is the title the box replaces.
  ShowWarningBox(
      {"", "", "The RECORD MANAGER is NOT active!", "", "This program should be started using the",
       std::string(kLauncherName) + " file which will start the RECORD MANAGER",
       "for use with this program."},
      6);
  ClearScreen();
  throw ProgramExit(kNoRecordManagerExitCode);
}

}  // namespace

void ClearScreen() {
  ScreenBuffer& screen = ActiveConsole().screen();
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) screen.at(r, c) = Cell{' ', 7};
}

bool ReadIntoCurrentEntry(std::string_view operationWord, int16_t keyNumber,
                          std::string& keyBuffer) {
  ProgramState& state = State();
  ShipmentEntry entry = BlankEntry();
  GetByKeyword(state.currentFileName, keyNumber, entry, keyBuffer, "", operationWord);
  if (RecordManagerStatus != rm_status::kSuccess) return false;
  state.currentEntry = entry;
  return true;
}

bool ReadFirstEntry() {
  std::string key(11, ' ');
  return ReadIntoCurrentEntry("LO", kReferenceKey, key);
}

void OpenLogAndCustomerFiles() {
  ProgramState& state = State();
  if (!DosFileExists(state.currentFileName)) CreateLogFile(state.currentFileName);
  OpenKeyedFile(state.currentFileName, 0, kShipmentEntrySize, kShipmentEntrySize);
  if (RecordManagerStatus == rm_status::kNotLoaded) EndForMissingRecordManager();
  if (!ReadFirstEntry()) {
    // A record manager gone since the files were opened: the keyword layer
    // keeps the slot of a file whose close failed and so "opens" it without
    // asking; the first read is the request that finds it gone.
    if (RecordManagerStatus == rm_status::kNotLoaded) EndForMissingRecordManager();
    state.currentEntry = BlankEntry();
  }

  std::string customers = kCustomerFileName;
  if (!DosFileExists(customers)) CreateCustomerFile();
  OpenKeyedFile(customers, 0, kCustomerRecordSize, kCustomerRecordSize);
}

void ReopenDataFiles() {
  ProgramState& state = State();
  CloseAllKeyedFiles();
  CloseChartFiles(state.chartFiles);
  state.currentFileName = kLogFileName;
  OpenLogAndCustomerFiles();
  state.historyMode = 0;
  if (state.currentIndex > kLogKeyCount || state.currentIndex < 1) state.currentIndex = 1;
  ReopenChartFiles(state.chartFiles);
}

}  // namespace shiptab

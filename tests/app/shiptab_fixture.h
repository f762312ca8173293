// Whole-program test fixture: a fresh temporary directory as the current
// directory, an in-process record manager, and a script console for each
// run of the program. Runs shiptab through RunShiptab exactly as its main
// does; a run whose script ends while the program waits for input stops
// with ScriptExhausted, leaving the screen to inspect. Helpers write log
// and history files through the keyword layer before a run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shiptab.h"
#include "desk/chart_records.h"
#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "desk_services/program_state.h"
#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "support/entries.h"
#include "support/entry_file_writer.h"
#include "support/shot_console.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"
#include "terminal/console.h"
#include "terminal/keymap.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {

// A shipment entry with the fields the browsing tests look at.
inline ShipmentEntry MakeEntry(const std::string& reference, const std::string& name,
                               const std::string& company, int32_t pickupRecord = 0,
                               int32_t shipDate = 0) {
  ShipmentEntry e = AddressedEntry(reference, name, company);
  e.ZONE = 2;
  e.LBS = 99;  // a letter: no rate record needed for its charge
  e.PICKUPRECORD = pickupRecord;
  e.SHIPDATE = shipDate;
  return e;
}

// The console of a run: it remembers the screen as it was when the program
// waited for input after the script had run out (support/shot_console.h).
using WaitingScreenConsole = ShotConsole;

class ShiptabTest : public TempDirTest {
 public:
  // The program state the code under test is handed.
  ProgramState state;

 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    auto transport = std::make_unique<InProcessTransport>();
    transport_ = transport.get();
    seams_.UseRecordManager(std::move(transport));
    NewConsole();
  }

  void TearDown() override {
    ResetProgramState(state);
    seams_.Restore();
    TempDirTest::TearDown();
  }

  // A fresh script console for the next run.
  ScriptConsole& NewConsole(bool colour = true) {
    script_ = &seams_.UseConsole(std::make_unique<WaitingScreenConsole>(colour, true));
    return *script_;
  }
  ScriptConsole& script() { return *script_; }

  // Runs the program to its end and returns its exit code.
  int Run(const std::vector<std::string>& arguments = {}) {
    PrepareRun();
    return RunShiptab(state, arguments);
  }
  // Runs the program until its script ends while it waits for input; the
  // screen is then as the program showed it while waiting.
  void RunUntilScriptEnds(const std::vector<std::string>& arguments = {}) {
    PrepareRun();
    EXPECT_THROW(RunShiptab(state, arguments), ScriptExhausted) << "the program ended before its script";
    script_->ShowWaitingScreen();
  }
  // Runs `operation` until the script ends inside it, as RunUntilScriptEnds.
  template <typename Operation>
  void CallUntilScriptEnds(Operation&& operation) {
    EXPECT_THROW(operation(), ScriptExhausted) << "the operation ended before its script";
    script_->ShowWaitingScreen();
  }

  // --- script pieces ---
  // Opens menu `title` by its hot key and chooses an item by its hot key.
  ScriptConsole& Choose(char title, char item) { return script().Type(std::string{title, item}); }
  ScriptConsole& Quit() { return Choose('f', 'q'); }
  ScriptConsole& F(int n) { return script().Key(static_cast<uint8_t>(scan::kF1 + n - 1)); }
  // Functions, Change Index, then index `index` of the selection box.
  ScriptConsole& ChangeIndexTo(int index) {
    Choose('f', 'c');
    for (int i = 1; i < index; ++i) script().Key(scan::kDown);
    return script().Key(scan::kEnter, '\r');
  }
  // F1, the text, Enter.
  ScriptConsole& Search(const std::string& text) {
    F(1);
    script().Type(text);
    return script().Key(scan::kEnter, '\r');
  }

  // --- files ---
  // Creates a keyed entry file with `create` and inserts `entries`.
  void WriteEntries(const char* name, void (*create)(std::string&),
                    const std::vector<ShipmentEntry>& entries) {
    std::string file = name;
    CreateEntryFile(file, create, entries);
    CloseKeyedFile(file);
    ResetKeywordLayerForTests();
  }
  void WriteLog(const std::vector<ShipmentEntry>& entries) {
    WriteEntries(kLogFileName, &CreateLogFile, entries);
  }
  void WriteHistory(const std::vector<ShipmentEntry>& entries) {
    WriteEntries(kHistoryFileName, &CreateHistoryFile, entries);
  }
  void WriteSettings(const ShipperSettings& settings) {
    WriteFile("upsshipr.dat", std::string(reinterpret_cast<const char*>(&settings), sizeof settings));
  }

  // The files of the directory with their sizes.
  std::map<std::string, uintmax_t> DirectoryListing() const {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      files[entry.path().filename().string()] = entry.file_size();
    return files;
  }

  // What the main screen shows.
  std::string ShownReference() const { return script_->TextAt(2, 16, 11); }
  std::string ShownIndexName() const { return script_->TextAt(8, 59, 16); }
  std::string ShownHistoryState() const { return script_->TextAt(9, 59, 3); }

  // The console, record manager and date of the test.
  TestSeams seams_;
  // The in-process record manager; null when a test installed another transport.
  InProcessTransport* transport_ = nullptr;

  // A run ended by its script leaves the toolkit's saved areas, the keyword
  // layer's slots and a stopped record manager behind; every run starts clean.
  void PrepareRun() {
    ResetKeywordLayerForTests();
    if (transport_ != nullptr) transport_->Restart();
  }

 private:

  WaitingScreenConsole* script_ = nullptr;
};

}  // namespace shiptab

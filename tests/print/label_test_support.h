// Shared set-up of the label and COD-tag tests: a fresh temporary directory
// as the current directory with a log made through the keyword layer on an
// in-process record manager, a script console that remembers the screen at
// the moment its script ran out, a memory printer port, settings and entries
// to print, the golden printouts of tests/fixtures/labels, and a reader of
// the package identifications found in a printout.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "desk/chart_records.h"
#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "printing/printer_port.h"
#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "support/entry_file_writer.h"
#include "support/saved_areas.h"
#include "support/shot_console.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"
#include "terminal/console.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {

// Remembers the screen as it was when the program waited with an empty
// script (support/shot_console.h), and reads it back.
class WaitingScriptConsole : public ShotConsole {
 public:
  std::string WaitingText(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c)
      text += static_cast<char>(waitingScreen.at(row, c).character);
    return text;
  }
  int WaitingAttribute(int row, int column) const { return waitingScreen.at(row, column).attribute; }
  // Every cell of the screen now, character and attribute, to compare screens.
  std::string Dump() const {
    std::string cells;
    for (int row = 1; row <= kScreenRows; ++row)
      for (int column = 1; column <= kScreenColumns; ++column) {
        cells += static_cast<char>(screen().at(row, column).character);
        cells += static_cast<char>(screen().at(row, column).attribute);
      }
    return cells;
  }
};

// The shipper of every test: blank-padded text as the settings screens write it.
inline ShipperSettings TestSettings(int printerType, int labelType, int16_t optionFlags,
                                    int labelHeight = 20, int labelStartLine = 0) {
  ShipperSettings s;
  std::memset(&s, 0, sizeof s);
  SetFieldText(s.shipperName, "ACME TOOL SUPPLY");
  SetFieldText(s.shipperAddress, "100 INDUSTRIAL WAY");
  SetFieldText(s.shipperCityStateZip, "DAYTON, OH  45402");
  s.printerType = static_cast<int16_t>(printerType);
  s.labelType = static_cast<int16_t>(labelType);
  s.optionFlags = optionFlags;
  s.labelHeight = static_cast<int16_t>(labelHeight);
  s.labelStartLine = static_cast<int16_t>(labelStartLine);
  return s;
}

inline ShipperNumber TestShipperNumber() {
  ShipperNumber n;
  std::memcpy(n.number, "OH 123-987", sizeof n.number);
  return n;
}

// A US entry as the entry form leaves it: STATE edited as two characters, so
// the rest of the field is zero bytes; INSTRUCTIONS with zero bytes after
// its text (the tag prints them as blanks).
inline ShipmentEntry UsEntry(const std::string& reference = "10045", const std::string& name = "JANE DOE",
                             Currency cod = 1255000) {
  ShipmentEntry e = BlankEntry();
  SetFieldText(e.REFERENCE, reference);
  SetFieldText(e.NAME, name);
  SetFieldText(e.COMPANY, "BAXTER HARDWARE");
  SetFieldText(e.ADDRESS, "22 ELM STREET");
  SetFieldText(e.CITY, "SPRINGFIELD");
  std::memcpy(e.STATE, "IL", 2);
  SetFieldText(e.ZIP, "62701");
  std::memcpy(e.INSTRUCTIONS, "CASH ONLY", 9);
  SetFieldText(e.ALTCONTROL, "A-77");
  e.ZONE = 2;
  e.LBS = 5;
  e.COD = cod;
  return e;
}

// A Canadian entry: a province written out, no NAME (30 blanks).
inline ShipmentEntry CanadianEntry() {
  ShipmentEntry e = BlankEntry();
  SetFieldText(e.REFERENCE, "10046");
  SetFieldText(e.NAME, "");
  SetFieldText(e.COMPANY, "NORTHERN SUPPLY LTD");
  SetFieldText(e.ADDRESS, "5 KING ST W");
  SetFieldText(e.CITY, "TORONTO");
  SetFieldText(e.STATE, "ONTARIO");
  SetFieldText(e.ZIP, "M5H 2N2");
  SetFieldText(e.INSTRUCTIONS, "CERTIFIED CHECK");
  SetFieldText(e.ALTCONTROL, "");
  e.ZONE = 51;
  e.LBS = 3;
  e.COD = 800000;
  return e;
}

class LabelTest : public TempDirTest {
 public:
  // The program state the code under test is handed.
  ProgramState state;

 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The record manager runs in process; a socket, should anything look for
    // one, is this test's own.
    setenv("SHIPTAB_RECMGR_SOCKET", (dir_ / "recmgr.sock").c_str(), 1);
    seams_.UseRecordManager(MakeInProcessTransport());
    ResetProgramState(state);
    script = &seams_.UseConsole(std::make_unique<WaitingScriptConsole>());
    port = &seams_.UsePrinterPort(std::make_unique<MemoryPrinterPort>());
    seams_.ResetPrinterChannel();
    InstallPrinterFailureHandler(state);
    state.settings = TestSettings(0, 0, 0);
    state.shipperNumber = TestShipperNumber();
  }
  void TearDown() override {
    ExpectEverySavedAreaReleased();
    ResetProgramState(state);
    seams_.Restore();
    unsetenv("SHIPTAB_RECMGR_SOCKET");
    TempDirTest::TearDown();
  }

  // Creates the log with `entries`, leaves it open as the program keeps it,
  // and makes the first in reference order the current entry.
  void WriteLog(const std::vector<ShipmentEntry>& entries) {
    std::string file = kLogFileName;
    CreateEntryFile(file, &CreateLogFile, entries);
    ShipmentEntry first = BlankEntry();
    std::string key(11, ' ');
    GetByKeyword(file, 0, first, key, "", "LO");
    state.currentEntry = first;
  }

  // Fills the screen with a pattern, so that a restored screen can be told apart.
  void FillScreen() {
    for (int row = 1; row <= 25; ++row)
      WriteText(std::string(80, static_cast<char>('A' + row % 26)), row, 1, row % 8 + 16);
  }

  static std::string Golden(const std::string& name) {
    std::ifstream in(std::string(SHIPTAB_FIXTURES_DIR) + "/labels/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The references that follow each `marker` in the printout, in order
  // (5 characters: the references of the tests).
  std::vector<std::string> PrintedReferences(const std::string& marker) const {
    std::vector<std::string> references;
    const std::string& bytes = port->bytes();
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1))
      references.push_back(bytes.substr(at + marker.size(), 5));
    return references;
  }

  TestSeams seams_;
  WaitingScriptConsole* script = nullptr;
  MemoryPrinterPort* port = nullptr;
};

}  // namespace shiptab

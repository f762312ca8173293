// Fixture of the end-of-day tests (manifest, finalisation, billing, reprint,
// old history): a fresh temporary directory as the current directory, an
// in-process record manager (replaceable by a failing or a real one), a
// script console, a memory printer port and a fixed date installed through
// support/test_seams.h, and the program started as at start-up: chart files
// open, settings in memory and on disk, rates of zone z at z + w x 0.10
// dollars for w pounds. Helpers write and
// read the keyed files through the keyword layer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desk/billing_file.h"
#include "desk/billing_record.h"
#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "desk_services/data_files.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "platform/clock.h"
#include "printing/printer_port.h"
#include "recmgr/in_process_transport.h"
#include "records/keyword_layer.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "support/entry_file_writer.h"
#include "support/test_seams.h"
#include "terminal/console.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {

inline constexpr Currency Dollars(double amount) {
  return static_cast<Currency>(amount * 10000.0 + (amount < 0 ? -0.5 : 0.5));
}

// The settings of the golden manifest: Epson printer, pickup 12345678,
// COD 4.50, call tag 2.25, declared value 0.30, residential 1.75,
// Ground Track 0.50, letter rates 12: 9.00, 14: 9.50, 15: 10.00,
// 16: 11.00, 22: 15.00, 24: 16.00, 25: 17.00, 26: 18.00, 87: 20.00,
// 88: 21.00, 89: 22.00.
inline ShipperSettings EndOfDaySettings() {
  ShipperSettings s{};
  s.pickupRecordNumber = 12345678;
  s.codCharge = Dollars(4.50);
  s.callTagCharge = Dollars(2.25);
  s.insuranceCharge = Dollars(0.30);
  s.residentialCharge = Dollars(1.75);
  s.groundTracCharge = Dollars(0.50);
  s.letterRate12 = Dollars(9.00);
  s.letterRate14 = Dollars(9.50);
  s.letterRate15 = Dollars(10.00);
  s.letterRate16 = Dollars(11.00);
  s.letterRate22 = Dollars(15.00);
  s.letterRate24 = Dollars(16.00);
  s.letterRate25 = Dollars(17.00);
  s.letterRate26 = Dollars(18.00);
  s.letterRate87 = Dollars(20.00);
  s.letterRate88 = Dollars(21.00);
  s.letterRate89 = Dollars(22.00);
  SetFieldText(s.shipperName, "ACME WIDGET COMPANY");
  SetFieldText(s.shipperAddress, "100 INDUSTRIAL PKWY");
  SetFieldText(s.shipperCityStateZip, "DAYTON, OH 45402");
  s.printerType = 1;
  return s;
}

// A package or letter (lbs 99) with the address fields filled.
inline ShipmentEntry Package(const std::string& reference, int zone, int lbs) {
  ShipmentEntry e = BlankEntry();
  SetFieldText(e.REFERENCE, reference);
  SetFieldText(e.NAME, "PAT SMITH");
  SetFieldText(e.COMPANY, "SMITH SUPPLY");
  SetFieldText(e.ADDRESS, "1 MAIN ST");
  SetFieldText(e.CITY, "SPRINGFIELD");
  SetFieldText(e.STATE, "IL");
  SetFieldText(e.ZIP, "62701");
  SetFieldText(e.INSTRUCTIONS, "");
  SetFieldText(e.ALTCONTROL, "");
  e.ZONE = static_cast<int16_t>(zone);
  e.LBS = static_cast<int16_t>(lbs);
  return e;
}

// Splits printer bytes into lines at each line end; a form feed is a line
// of its own ("\f"), so page breaks can be found.
inline std::vector<std::string> PrintedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\f') {
      if (!current.empty()) lines.push_back(current);
      current.clear();
      lines.push_back("\f");
    } else if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(current);
      current.clear();
      ++i;
    } else {
      current += bytes[i];
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// A script console that keeps the screen text as it was each time the
// program took an event: what the operator saw when pressing each key.
class SnapshotConsole : public ScriptConsole {
 public:
  using ScriptConsole::ScriptConsole;
  std::optional<InputEvent> PollInput() override {
    std::optional<InputEvent> event = ScriptConsole::PollInput();
    if (event) seen.push_back(ScreenText());
    return event;
  }
  // True when some screen seen at a key press showed `text`.
  bool Saw(const std::string& text) const {
    for (const std::string& screen : seen)
      if (screen.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> seen;
};

class EndOfDayTest : public ::testing::Test {
 public:
  // The program state the code under test is handed.
  ProgramState state;

 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "shiptab-eod-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    setenv("SHIPTAB_RECMGR_SOCKET", (dir_ / "recmgr.sock").c_str(), 1);
    RestartRecordManager();
    NewConsole();
    port_ = &seams_.UsePrinterPort(std::make_unique<MemoryPrinterPort>());
    seams_.ResetPrinterChannel();
    InstallPrinterFailureHandler(state);
    seams_.FixToday({2024, 6, 14});
    ResetProgramState(state);
    ResetKeywordLayerForTests();
  }

  void TearDown() override {
    ResetProgramState(state);
    seams_.Restore();
    unsetenv("SHIPTAB_RECMGR_SOCKET");
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A record manager with a fresh engine on the files of the directory (as
  // after a restart of recmgr); the previous one is gone.
  void RestartRecordManager() {
    seams_.UseTransport(nullptr);
    seams_.UseTransport(std::make_unique<InProcessTransport>());
  }

  SnapshotConsole& NewConsole() {
    script_ = &seams_.UseConsole(std::make_unique<SnapshotConsole>(true, true));
    return *script_;
  }
  SnapshotConsole& script() { return *script_; }
  // Enter, as many times as asked (each closes one warning box).
  void PressEnter(int times = 1) {
    for (int i = 0; i < times; ++i) script().Key(28, '\r');
  }

  // The program as start-up leaves it: settings (written to "upsshipr.dat"
  // first when given), rates, chart files open, the log current.
  void StartProgram() {
    ResetProgramState(state);
    ResetKeywordLayerForTests();
    OpenChartFiles(state.chartFiles, state.zoneTable, state.shipperNumber, state.canadianZoneTable,
                   state.settings);
    OpenLogAndCustomerFiles(state);
  }
  void StartProgram(const ShipperSettings& settings, const std::vector<int>& rateZones) {
    std::ofstream("upsno.dat", std::ios::binary) << "AB 123-456";
    // Empty zone charts written at once (start-up would write them record by record).
    if (!std::filesystem::exists("upszone.dat")) {
      std::ofstream("upszone.dat", std::ios::binary) << std::string(kZoneRecordCount * sizeof(ZoneRecord), '\0');
      std::ofstream("upsczone.dat", std::ios::binary)
          << std::string(kCanadianZoneRecordCount * sizeof(CanadianZoneRecord), '\0');
    }
    ResetProgramState(state);
    OpenChartFiles(state.chartFiles, state.zoneTable, state.shipperNumber, state.canadianZoneTable,
                   state.settings);
    WriteShipperSettings(state.chartFiles, settings);
    for (int zone : rateZones) {
      RateRecord rates{};
      for (int w = 1; w <= kRatesPerRecord; ++w) rates.rate[w - 1] = zone * kCurrencyUnit + w * 1000;
      WriteRateRecord(state.chartFiles, zone, rates);
    }
    CloseChartFiles(state.chartFiles);
    StartProgram();
  }

  // --- keyed files ---
  void WriteEntries(const char* name, void (*create)(std::string&),
                    const std::vector<ShipmentEntry>& entries) {
    std::string file = name;
    CreateEntryFile(file, create, entries);
    CloseKeyedFile(file);
  }
  void WriteLog(const std::vector<ShipmentEntry>& entries) {
    WriteEntries(kLogFileName, &CreateLogFile, entries);
  }
  void WriteHistory(const std::vector<ShipmentEntry>& entries) {
    WriteEntries(kHistoryFileName, &CreateHistoryFile, entries);
  }
  void WriteBills(const std::vector<BillingRecord>& bills) {
    std::string file = kBillingFileName;
    CreateBillingFile(file);
    ASSERT_EQ(RecordManagerStatus, 0);
    OpenKeyedFile(file, 0, kBillingRecordSize, kBillingRecordSize);
    for (BillingRecord bill : bills) {
      std::string key = FourByteKey(bill.pickupRecord.get());
      InsertRecord(file, 0, bill, key, kBillingRecordSize);
      ASSERT_EQ(RecordManagerStatus, 0);
    }
    CloseKeyedFile(file);
  }

  // Every record of a keyed file in key 0 order (opened and closed here
  // unless it was open already). Empty when the file does not exist.
  template <typename Record>
  std::vector<Record> ReadAll(const char* name, size_t keyLength) {
    std::vector<Record> records;
    if (!std::filesystem::exists(name)) return records;
    std::string file = name;
    const bool wasOpen = FindFileSlot(file);
    OpenKeyedFile(file, 0, sizeof(Record), sizeof(Record));
    EXPECT_EQ(RecordManagerStatus, 0) << "opening " << name;
    Record r{};
    std::string key(keyLength, ' ');
    GetByKeyword(file, 0, r, key, "", "LO");
    while (RecordManagerStatus == 0) {
      records.push_back(r);
      GetByKeyword(file, 0, r, key, "", "NX");
    }
    if (!wasOpen) CloseKeyedFile(file);
    return records;
  }
  std::vector<ShipmentEntry> History() { return ReadAll<ShipmentEntry>(kHistoryFileName, 11); }
  std::vector<ShipmentEntry> Log() { return ReadAll<ShipmentEntry>(kLogFileName, 11); }
  std::vector<BillingRecord> Bills() { return ReadAll<BillingRecord>(kBillingFileName, 4); }

  // Record 1 of "upsshipr.dat" as it is on disk.
  static ShipperSettings SettingsOnDisk() {
    ShipperSettings s{};
    std::ifstream in("upsshipr.dat", std::ios::binary);
    in.read(reinterpret_cast<char*>(&s), sizeof s);
    return s;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string Printed() const { return port_->bytes(); }

  std::filesystem::path dir_;
  TestSeams seams_;
  MemoryPrinterPort* port_ = nullptr;

 private:
  SnapshotConsole* script_ = nullptr;
  std::filesystem::path previous_;
};

}  // namespace shiptab

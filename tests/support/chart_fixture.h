// What the chart screen tests share: a script console that keeps the screen
// as it was each time input was read, the fixture of the screens over chart
// files opened as start-up opens them in a fresh directory (that console
// and a memory printer port installed through support/test_seams.h, the
// program state reset around each test), the keys those screens take, and small byte, money and printed
// line helpers. Relies on the script console, the printer port and the
// chart files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "printing/printer_port.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"
#include "support/zone_rows.h"
#include "terminal/keymap.h"
#include "terminal/script_console.h"

namespace shiptab {

// A script console that keeps the screen as it was each time input is read,
// so boxes and questions shown while waiting can be checked afterwards.
class RecordingConsole : public ScriptConsole {
 public:
  std::optional<InputEvent> PollInput() override {
    if (screens.empty()) firstScreen = screen();
    screens.push_back(ScreenText());
    return ScriptConsole::PollInput();
  }
  // True when `text` was on the screen when some input was read.
  bool EverShowed(const std::string& text) const {
    for (const std::string& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  // How many times `text` came onto the screen (counted as it appears).
  int TimesShowing(const std::string& text) const {
    int n = 0;
    bool before = false;
    for (const std::string& s : screens) {
      const bool now = s.find(text) != std::string::npos;
      if (now && !before) ++n;
      before = now;
    }
    return n;
  }
  std::vector<std::string> screens;
  ScreenBuffer firstScreen;  // cells and colours when input was first read
};

// An amount in dollars as a currency value, rounded to the nearest unit.
inline Currency Dollars(double amount) {
  return static_cast<Currency>(amount * kCurrencyUnit + (amount >= 0 ? 0.5 : -0.5));
}

// The bytes of a record or field as they lie in memory (and on file).
template <typename T>
std::string Bytes(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The printed bytes cut into lines at each "\r\n"; the last piece is what
// follows the last line end.
inline std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  lines.push_back(bytes.substr(start));
  return lines;
}

inline const char kSaveQuestion[] = "You have made a change! Save before exiting (Y/N)?";

// A chart screen test in a fresh directory, with a RecordingConsole and a
// memory printer port installed and the program state reset around it.
class ChartScreenTest : public TempDirTest {
 public:
  // The program state the code under test is handed.
  ProgramState state;

 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetProgramState(state);
    script = &seams_.UseConsole(std::make_unique<RecordingConsole>());
    printer = &seams_.UsePrinterPort(std::make_unique<MemoryPrinterPort>());
    seams_.ResetPrinterChannel();
    InstallPrinterFailureHandler(state);
  }
  void TearDown() override {
    Printer().SetFailureHandler(nullptr);
    ResetProgramState(state);
    seams_.Restore();
    TempDirTest::TearDown();
  }

  // Opens the chart files into the program state, as start-up does.
  void Open() {
    ProgramState& s = state;
    OpenChartFiles(s.chartFiles, s.zoneTable, s.shipperNumber, s.canadianZoneTable, s.settings);
  }

  // Keys (public, so that tests can list them).
 public:
  void Enter() { script->Key(scan::kEnter, 13); }
  void Esc() { script->Key(scan::kEsc, 27); }
  void Up() { script->Key(scan::kUp); }
  void Down() { script->Key(scan::kDown); }
  void PgUp() { script->Key(scan::kPgUp); }
  void PgDn() { script->Key(scan::kPgDn); }
  void F(int n) { script->Key(static_cast<uint8_t>(scan::kF1 + n - 1)); }

 protected:
  TestSeams seams_;
  RecordingConsole* script = nullptr;
  MemoryPrinterPort* printer = nullptr;
};

}  // namespace shiptab

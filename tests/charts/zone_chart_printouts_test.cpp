// The printed zone charts, checked line by line against lines written out
// by hand: headings, the four columns of records, records left out (US high
// prefix 0, Canadian high prefix beginning with a blank) moving later
// entries left, never-written Canadian records printed, the printer mode,
// the line width, and Escape between lines stopping the chart.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "charts/chart_records.h"
#include "charts/zone_chart_printouts.h"
#include "log/program_state.h"
#include "platform/printer_port.h"
#include "platform/script_console.h"
#include "print/printer_channel.h"

namespace shiptab {
namespace {

ZoneRecord UsRow(int low, int high, int ground, int select, int second, int next) {
  ZoneRecord row{};
  row.lowPrefix = static_cast<int16_t>(low);
  row.highPrefix = static_cast<int16_t>(high);
  row.groundZone = static_cast<int16_t>(ground);
  row.threeDaySelectZone = static_cast<int16_t>(select);
  row.secondDayAirZone = static_cast<int16_t>(second);
  row.nextDayAirZone = static_cast<int16_t>(next);
  return row;
}

CanadianZoneRecord CanadianRow(const char* low, const char* high, int zone) {
  CanadianZoneRecord row{};
  std::memcpy(row.lowPrefix, low, 3);
  std::memcpy(row.highPrefix, high, 4);
  row.zone = static_cast<int16_t>(zone);
  return row;
}

// The printed bytes cut into lines at each "\r\n"; the last piece is what
// follows the last line end.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  lines.push_back(bytes.substr(start));
  return lines;
}

class ZoneChartPrintoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    auto console = std::make_unique<ScriptConsole>();
    script = console.get();
    SetActiveConsole(std::move(console));
    auto port = std::make_unique<MemoryPrinterPort>();
    printer = port.get();
    SetActivePrinterPort(std::move(port));
    Printer().Reset();

    ProgramState& s = State();
    SetFieldText(s.settings.shipperName, "ACME PARTS");
    SetFieldText(s.settings.originZipLow, "123-45");
    SetFieldText(s.settings.originZipHigh, "123-99");
    std::memcpy(s.shipperNumber.number, "CA 999-111", 10);
  }
  void TearDown() override {
    SetActivePrinterPort(nullptr);
    SetActiveConsole(nullptr);
    ResetProgramState();
  }
  ScriptConsole* script = nullptr;
  MemoryPrinterPort* printer = nullptr;
};

const std::string kUsHeading[] = {
    "ZONE CHART FOR ACME PARTS                               SHIPPER NO. CA 999-111",
    "",
    "   UPS Ground Service ZONE CHART for Shipper with Zip Code 123-45 to 123-99",
    "",
    "ZIP CD GN 3D 2D 1D  ZIP CD GN 3D 2D 1D  ZIP CD GN 3D 2D 1D  ZIP CD GN 3D 2D 1D",
    "PREFIX ZN ST AR AR  PREFIX ZN ST AR AR  PREFIX ZN ST AR AR  PREFIX ZN ST AR AR",
};

TEST_F(ZoneChartPrintoutTest, UsChartLineForLine) {
  ZoneTable& t = State().zoneTable;
  t[0] = UsRow(4, 6, 2, 32, 12, 22);        // record 1
  t[48] = UsRow(7, 0, 9, 9, 9, 9);          // record 49: high prefix 0, left out
  t[96] = UsRow(300, 309, 3, 33, 13, 23);   // record 97
  t[144] = UsRow(990, 999, 8, 38, 18, 28);  // record 145
  t[1] = UsRow(10, 19, 4, 34, 14, 24);      // record 2
  t[49] = UsRow(20, 29, 5, 35, 15, 25);     // record 50
  t[47] = UsRow(5, 5, 100, 0, 0, 0);        // record 48, the last line
  State().settings.printerType = 1;         // Epson: normal pitch is 18, 27, 80
  Printer().SetWidth(133);                  // left by an earlier report

  PrintUsZoneChart(State());

  const std::vector<std::string> lines = Lines(printer->bytes());
  ASSERT_EQ(lines.size(), 1u + 6u + 48u + 1u);
  EXPECT_EQ(lines[0], "\x12\x1bP");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[1 + i], kUsHeading[i]) << "heading line " << i + 1;
  EXPECT_EQ(lines[7], "004-006 2 32 12 22  300-309 3 33 13 23  990-999 8 38 18 28");
  EXPECT_EQ(lines[8], "010-019 4 34 14 24  020-029 5 35 15 25");
  for (int i = 3; i <= 47; ++i) EXPECT_EQ(lines[6 + i], "") << "chart line " << i;
  EXPECT_EQ(lines[54], "005-005%100  0  0  0") << "a zone of three digits overflows its field";
  EXPECT_EQ(lines[55], "\f") << "a form feed ends the chart";
  EXPECT_EQ(Printer().width(), 80);
}

TEST_F(ZoneChartPrintoutTest, EscapeBetweenLinesStopsTheChart) {
  State().zoneTable[0] = UsRow(4, 6, 2, 32, 12, 22);
  State().zoneTable[1] = UsRow(10, 19, 4, 34, 14, 24);
  script->Type("x");             // taken after chart line 1 and discarded
  script->Key(1, 27);            // taken after chart line 2: the chart stops
  script->Type("z");             // left for whoever reads next

  PrintUsZoneChart(State());

  const std::vector<std::string> lines = Lines(printer->bytes());
  ASSERT_EQ(lines.size(), 6u + 2u + 1u) << "printer type 0 sends no mode line";
  EXPECT_EQ(lines[6], "004-006 2 32 12 22");
  EXPECT_EQ(lines[7], "010-019 4 34 14 24");
  EXPECT_EQ(lines[8], "\f");
  EXPECT_EQ(script->Pending(), 1u);

  printer->Clear();
  script->PollInput();
  script->Key(1, 27);
  PrintCanadianZoneChart(State());
  EXPECT_EQ(Lines(printer->bytes()).size(), 7u + 1u + 1u);
}

TEST_F(ZoneChartPrintoutTest, CanadianChartLineForLine) {
  CanadianZoneTable& t = State().canadianZoneTable;
  t[0] = CanadianRow("K1A", "K9Z ", 51);    // record 1
  // record 43 never written: zero bytes, printed
  t[84] = CanadianRow("   ", "    ", 0);    // record 85: high prefix begins with a blank
  t[126] = CanadianRow("M5A", "M5Z ", 52);  // record 127
  t[1] = CanadianRow("L4A", "L9Z ", 53);    // record 2
  t[43] = CanadianRow("   ", "P9Z ", 87);   // record 44: printed, its low prefix blank
  State().settings.printerType = 3;         // Okidata: normal pitch is 30
  Printer().SetWidth(133);

  PrintCanadianZoneChart(State());

  const std::string never = "    -     ... 0";  // a record never written
  const std::vector<std::string> lines = Lines(printer->bytes());
  ASSERT_EQ(lines.size(), 1u + 7u + 42u + 1u);
  EXPECT_EQ(lines[0], "\x1e");
  const std::string heading[] = {
      "CANADIAN ZONE CHART FOR ACME PARTS                              ",
      " SHIPPER NO. CA 999-111",
      "",
      "   UPS Air Service ZONE CHART for Shipper with Zip Code 123-45 to 123-99",
      "",
      "   ZIP CODE   UPS     ZIP CODE   UPS     ZIP CODE   UPS     ZIP CODE   UPS",
      "   PREFIXES  ZONE     PREFIXES  ZONE     PREFIXES  ZONE     PREFIXES  ZONE",
  };
  for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[1 + i], heading[i]) << "heading line " << i + 1;
  EXPECT_EQ(lines[8], "   K1A - K9Z ...51    " + never + "    M5A - M5Z ...52");
  EXPECT_EQ(lines[9], "   L4A - L9Z ...53        - P9Z ...87    " + never + "    " + never);
  for (int i = 3; i <= 42; ++i)
    EXPECT_EQ(lines[7 + i], "   " + never + "    " + never + "    " + never + "    " + never)
        << "chart line " << i;
  EXPECT_EQ(lines[50], "\f");
  EXPECT_EQ(Printer().width(), 133) << "the Canadian chart keeps the width in force";
}

}  // namespace
}  // namespace shiptab

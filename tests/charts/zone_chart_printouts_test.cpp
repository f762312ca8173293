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

#include "charts/zone_chart_printouts.h"
#include "desk/chart_records.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "printing/printer_port.h"
#include "support/chart_fixture.h"
#include "terminal/script_console.h"

namespace shiptab {
namespace {

class ZoneChartPrintoutTest : public ChartScreenTest {
 protected:
  void SetUp() override {
    ChartScreenTest::SetUp();
    ProgramState& s = state;
    SetFieldText(s.settings.shipperName, "ACME PARTS");
    SetFieldText(s.settings.originZipLow, "123-45");
    SetFieldText(s.settings.originZipHigh, "123-99");
    std::memcpy(s.shipperNumber.number, "CA 999-111", 10);
  }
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
  ZoneTable& t = state.zoneTable;
  t[0] = UsZoneRow(4, 6, 2, 32, 12, 22);        // record 1
  t[48] = UsZoneRow(7, 0, 9, 9, 9, 9);          // record 49: high prefix 0, left out
  t[96] = UsZoneRow(300, 309, 3, 33, 13, 23);   // record 97
  t[144] = UsZoneRow(990, 999, 8, 38, 18, 28);  // record 145
  t[1] = UsZoneRow(10, 19, 4, 34, 14, 24);      // record 2
  t[49] = UsZoneRow(20, 29, 5, 35, 15, 25);     // record 50
  t[47] = UsZoneRow(5, 5, 100, 0, 0, 0);        // record 48, the last line
  state.settings.printerType = 1;         // Epson: normal pitch is 18, 27, 80
  Printer().SetWidth(133);                  // left by an earlier report

  PrintUsZoneChart(state);

  const std::vector<std::string> lines = LinesOf(printer->bytes());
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
  state.zoneTable[0] = UsZoneRow(4, 6, 2, 32, 12, 22);
  state.zoneTable[1] = UsZoneRow(10, 19, 4, 34, 14, 24);
  script->Type("x");             // taken after chart line 1 and discarded
  script->Key(1, 27);            // taken after chart line 2: the chart stops
  script->Type("z");             // left for whoever reads next

  PrintUsZoneChart(state);

  const std::vector<std::string> lines = LinesOf(printer->bytes());
  ASSERT_EQ(lines.size(), 6u + 2u + 1u) << "printer type 0 sends no mode line";
  EXPECT_EQ(lines[6], "004-006 2 32 12 22");
  EXPECT_EQ(lines[7], "010-019 4 34 14 24");
  EXPECT_EQ(lines[8], "\f");
  EXPECT_EQ(script->Pending(), 1u);

  printer->Clear();
  script->PollInput();
  script->Key(1, 27);
  PrintCanadianZoneChart(state);
  EXPECT_EQ(LinesOf(printer->bytes()).size(), 7u + 1u + 1u);
}

TEST_F(ZoneChartPrintoutTest, CanadianChartLineForLine) {
  CanadianZoneTable& t = state.canadianZoneTable;
  t[0] = CanadianZoneRow("K1A", "K9Z ", 51);    // record 1
  // record 43 never written: zero bytes, printed
  t[84] = CanadianZoneRow("   ", "    ", 0);    // record 85: high prefix begins with a blank
  t[126] = CanadianZoneRow("M5A", "M5Z ", 52);  // record 127
  t[1] = CanadianZoneRow("L4A", "L9Z ", 53);    // record 2
  t[43] = CanadianZoneRow("   ", "P9Z ", 87);   // record 44: printed, its low prefix blank
  state.settings.printerType = 3;         // Okidata: normal pitch is 30
  Printer().SetWidth(133);

  PrintCanadianZoneChart(state);

  const std::string never = "    -     ... 0";  // a record never written
  const std::vector<std::string> lines = LinesOf(printer->bytes());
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

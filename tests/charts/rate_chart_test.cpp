// The rate chart screen, driven by keys and clicks on the script console
// over chart files opened as start-up opens them in a fresh directory (the
// zone order of the page keys, the save question on leaving a changed
// zone, F8, clicks, digit entry, the clamp of stored charges, F9), and the
// printed rate charts of a small rate file checked against lines written
// by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/rate_chart_printout.h"
#include "charts/rate_chart_screen.h"
#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "printing/pdf_printout.h"
#include "support/chart_fixture.h"
#include "support/pdf_text.h"
#include "terminal/keymap.h"

namespace shiptab {
namespace {

// A rate record with the given charges (weight -> amount), others 0.
RateRecord Rates(const std::map<int, Currency>& charges) {
  RateRecord record{};
  for (const auto& [weight, amount] : charges) record.rate[weight - 1] = amount;
  return record;
}

class RateChartTest : public ChartScreenTest {
 protected:
  // Writes "upsrates.dat" as it would be on disk before the program starts:
  // records up to the highest zone given, the others zero.
  void StoreRates(const std::map<int, RateRecord>& zones) {
    const int last = zones.empty() ? 0 : zones.rbegin()->first;
    std::string bytes(static_cast<size_t>(last) * sizeof(RateRecord), '\0');
    for (const auto& [zone, record] : zones)
      std::memcpy(bytes.data() + (zone - 1) * sizeof record, &record, sizeof record);
    WriteFile("upsrates.dat", bytes);
  }
  // Record `zone` of the rate file as it is now (zero bytes beyond its end).
  std::string FileRecord(int zone) {
    std::string bytes = ReadFile("upsrates.dat");
    bytes.resize(std::max(bytes.size(), static_cast<size_t>(zone) * sizeof(RateRecord)), '\0');
    return bytes.substr((zone - 1) * sizeof(RateRecord), sizeof(RateRecord));
  }
  Currency FileRate(int zone, int weight) {
    RateRecord record;
    std::memcpy(&record, FileRecord(zone).data(), sizeof record);
    return record.rate[weight - 1].get();
  }
  Currency BufferRate(int weight) { return state.rateRecord.rate[weight - 1].get(); }
  // The zone number the screen shows on row 1.
  std::string ZoneShown() { return script->TextAt(1, 6, 2); }

  // More keys (public, so the tests can list them).
 public:
  void PressF5() { F(5); }
  void PressF6() { F(6); }
  void Times(int n, void (RateChartTest::*key)()) {
    for (int i = 0; i < n; ++i) (this->*key)();
  }
};

// Every zone's record holds its own number as the charge of weight 1, so
// the buffer shows which record was read.
std::map<int, RateRecord> NumberedZones() {
  std::map<int, RateRecord> zones;
  for (int zone : kRateChartZones) zones[zone] = Rates({{1, zone * kCurrencyUnit}});
  return zones;
}

TEST_F(RateChartTest, PageKeysStepThroughTheZoneOrderAndStopAtTheEnds) {
  StoreRates(NumberedZones());
  Open();
  const int order[] = {2,  3,  4,  5,  6,  7,  8,  12, 14, 15, 16, 22, 24, 25, 26,
                       32, 33, 34, 35, 36, 37, 38, 51, 52, 53, 54, 87, 88, 89};
  for (int presses = 0; presses <= 30; ++presses) {
    const int expected = order[std::min(presses, 28)];
    Times(presses, &RateChartTest::PgDn);
    Esc();
    EditRateChart(state);
    EXPECT_EQ(ZoneShown(), FormatWithMask("##", expected)) << presses << " x PgDn";
    EXPECT_EQ(BufferRate(1), expected * kCurrencyUnit) << presses << " x PgDn: record read";
  }

  struct Case {
    const char* name;
    std::vector<void (RateChartTest::*)()> keys;
    int zone;
  };
  auto F5 = &RateChartTest::PressF5;
  auto F6 = &RateChartTest::PressF6;
  const Case cases[] = {
      {"PgUp on zone 2 stays", {&RateChartTest::PgUp}, 2},
      {"F5 on zone 2 stays", {F5}, 2},
      {"PgUp on zone 12 shows zone 8",
       {&RateChartTest::PgDn, &RateChartTest::PgDn, &RateChartTest::PgDn, &RateChartTest::PgDn,
        &RateChartTest::PgDn, &RateChartTest::PgDn, &RateChartTest::PgDn, &RateChartTest::PgUp},
       8},
      {"F6 seven times from 2 is 12", {F6, F6, F6, F6, F6, F6, F6}, 12},
      {"F6 then F5 is back on 2", {F6, F5}, 2},
  };
  for (const Case& c : cases) {
    for (auto key : c.keys) (this->*key)();
    Esc();
    EditRateChart(state);
    EXPECT_EQ(ZoneShown(), FormatWithMask("##", c.zone)) << c.name;
  }

  // From 54 to 87 and back, by F6 and PgUp.
  Times(25, &RateChartTest::PressF6);
  Esc();
  EditRateChart(state);
  EXPECT_EQ(ZoneShown(), "54");
  Times(26, &RateChartTest::PressF6);
  Esc();
  EditRateChart(state);
  EXPECT_EQ(ZoneShown(), "87");
  Times(26, &RateChartTest::PressF6);
  PgUp();
  Esc();
  EditRateChart(state);
  EXPECT_EQ(ZoneShown(), "54");
  EXPECT_EQ(script->Pending(), 0u);
}

TEST_F(RateChartTest, TheCursorKeepsItsWeightAcrossZonesAndWraps) {
  Open();
  Down();  Down();               // weight 3
  PgDn();                        // zone 3, still weight 3
  script->Type("7");  F(10);     // 0.07 for 3 pounds in zone 3
  script->Type("x");             // closes the message box
  Up();  Up();  Up();            // weight 70 (before 1 comes 70)
  script->Type("9");  Down();    // after 70 comes 1
  script->Type("8");  Enter();   // weight 1; Enter goes on to weight 2
  script->Type("6");  F(10);
  script->Type("x");
  Esc();
  EditRateChart(state);

  EXPECT_EQ(FileRate(3, 3), Dollars(0.07));
  EXPECT_EQ(FileRate(3, 70), Dollars(0.09));
  EXPECT_EQ(FileRate(3, 1), Dollars(0.08));
  EXPECT_EQ(FileRate(3, 2), Dollars(0.06));
  EXPECT_EQ(FileRecord(2), std::string(560, '\0')) << "zone 2 untouched";
  EXPECT_TRUE(script->EverShowed("- INFORMATION HAS BEEN SAVED -"));
  EXPECT_FALSE(script->EverShowed("You have made a change!")) << "saved before leaving";
}

TEST_F(RateChartTest, LeavingAChangedZoneAsksWhetherToSave) {
  const RateRecord zone2 = Rates({{1, Dollars(4.50)}, {2, Dollars(5.00)}});
  StoreRates({{2, zone2}, {3, Rates({{1, Dollars(6.00)}})}});
  Open();

  // Y: the record is written before the next zone is read. (Alt+D clears
  // the cell; digits typed into a charge are added to its right.)
  script->Alt('d');
  script->Type("125");  PgDn();
  script->Type("y");
  Esc();                         // saved: no question
  EditRateChart(state);
  EXPECT_EQ(script->TimesShowing(kSaveQuestion), 1);
  EXPECT_EQ(FileRate(2, 1), Dollars(1.25));
  EXPECT_EQ(FileRate(2, 2), Dollars(5.00));
  EXPECT_EQ(ZoneShown(), " 3");
  EXPECT_EQ(BufferRate(1), Dollars(6.00)) << "the buffer holds the zone shown";

  // N: the change is dropped with the next zone, the mark stays and the
  // question comes again when the next zone is left.
  script->screens.clear();
  script->Alt('d');
  script->Type("9");  F(6);
  script->Type("n");
  Esc();
  script->Type("n");
  EditRateChart(state);
  EXPECT_EQ(script->TimesShowing(kSaveQuestion), 2);
  EXPECT_EQ(FileRate(2, 1), Dollars(1.25)) << "N leaves the file alone";
  EXPECT_EQ(BufferRate(1), Dollars(6.00)) << "zone 3 read afresh";

  // Escape on a changed zone, then Y.
  script->screens.clear();
  Down();
  script->Alt('d');
  script->Type("333");  Esc();
  script->Type("y");
  EditRateChart(state);
  EXPECT_EQ(script->TimesShowing(kSaveQuestion), 1);
  EXPECT_EQ(FileRate(2, 2), Dollars(3.33));
  EXPECT_EQ(FileRate(2, 1), Dollars(1.25));

  // Up, Down and Enter leave a changed cell without a question.
  script->screens.clear();
  script->Type("1");  Down();
  script->Type("2");  Up();
  script->Type("3");  Enter();
  Esc();
  script->Type("n");
  EditRateChart(state);
  EXPECT_EQ(script->TimesShowing(kSaveQuestion), 1);
  EXPECT_EQ(FileRate(2, 1), Dollars(1.25));
  EXPECT_EQ(script->Pending(), 0u);
}

TEST_F(RateChartTest, F8ZeroesOnlyTheScreenUntilSaved) {
  const RateRecord zone2 = Rates({{1, Dollars(4.50)}, {70, Dollars(88.00)}});
  StoreRates({{2, zone2}});
  Open();
  const std::string before = ReadFile("upsrates.dat");

  F(8);
  script->Type("y");
  Esc();                         // not marked changed: no question
  EditRateChart(state);
  EXPECT_TRUE(script->EverShowed("Zero All Fields (Y/N)?"));
  EXPECT_FALSE(script->EverShowed("You have made a change!"));
  EXPECT_EQ(ReadFile("upsrates.dat"), before) << "F8 then Escape leaves the file unchanged";
  EXPECT_EQ(Bytes(state.rateRecord), Bytes(RateRecord{}));
  EXPECT_EQ(script->TextAt(5, 5, 6), "  0.00");
  EXPECT_EQ(script->TextAt(14, 57, 6), "  0.00") << "weight 70 redrawn";

  F(8);
  script->Type("n");             // N keeps the charges
  Esc();
  EditRateChart(state);
  EXPECT_EQ(BufferRate(70), Dollars(88.00));

  F(8);
  script->Type("y");
  F(10);
  script->Type("x");
  Esc();
  EditRateChart(state);
  EXPECT_EQ(FileRecord(2), std::string(560, '\0')) << "F8 then F10 writes the zeros";
}

TEST_F(RateChartTest, ClicksOnAChargeMoveTheCursorToItsWeight) {
  Open();
  script->Click(60, 9);          // weight 65 (row 9, columns 57..62)
  script->Type("3");
  script->Click(57, 15);         // row 15 of the fifth column: no weight there
  script->Type("4");             // still weight 65: 0.34
  script->Click(11, 5);          // just right of weight 1's cell: nothing
  Enter();                       // weight 66
  script->Type("9");
  script->Click(10, 19);         // weight 15
  script->Type("1");
  script->Click(44, 19);         // weight 60
  script->Type("2");
  script->Click(5, 5);           // weight 1
  script->Type("5");
  script->Click(62, 14);         // weight 70
  script->Type("6");
  script->Click(34, 22);         // the key help: nothing
  F(10);
  script->Type("x");
  Esc();
  EditRateChart(state);

  const std::map<int, Currency> expected = {{65, Dollars(0.34)}, {66, Dollars(0.09)},
                                            {15, Dollars(0.01)}, {60, Dollars(0.02)},
                                            {1, Dollars(0.05)},  {70, Dollars(0.06)}};
  for (int weight = 1; weight <= kRatesPerRecord; ++weight) {
    const auto it = expected.find(weight);
    EXPECT_EQ(FileRate(2, weight), it == expected.end() ? 0 : it->second) << "weight " << weight;
  }
  EXPECT_EQ(script->TextAt(9, 57, 6), "  0.34");
}

TEST_F(RateChartTest, DigitsEnterFromTheRightInCents) {
  Open();
  script->Type("1250");  Enter();       // 12.50
  script->Type("12.");   Enter();       // 12.00
  script->Type("12.5");  Enter();       // 120.05
  script->Type("99999"); Enter();       // 999.99 is above 999: refused
  script->Key(scan::kBackspace, 8);     // 99.99
  Enter();
  script->Type("99999"); Down();        // an arrow keeps it
  F(10);
  script->Type("x");
  Esc();
  const int beepsBefore = script->beeps();
  EditRateChart(state);

  EXPECT_EQ(FileRate(2, 1), Dollars(12.50));
  EXPECT_EQ(FileRate(2, 2), Dollars(12.00));
  EXPECT_EQ(FileRate(2, 3), Dollars(120.05));
  EXPECT_EQ(FileRate(2, 4), Dollars(99.99));
  EXPECT_EQ(FileRate(2, 5), Dollars(999.99));
  EXPECT_EQ(script->beeps(), beepsBefore + 1) << "Enter on 999.99 beeps once";
  EXPECT_EQ(script->TextAt(5, 5, 6), " 12.50");
  EXPECT_EQ(script->TextAt(6, 5, 6), " 12.00");
  EXPECT_EQ(script->TextAt(7, 5, 6), "120.05");
  EXPECT_EQ(script->RowText(1).substr(0, 4), "ZONE");
  EXPECT_EQ(script->RowText(1).substr(33, 14), "UPS RATE CHART");
  EXPECT_EQ(script->RowText(1).substr(59, 21), "COMMERCIAL DELIVERIES");
  EXPECT_EQ(script->TextAt(19, 53, 2), "  ") << "no weight 75";
  EXPECT_EQ(script->TextAt(14, 53, 2), "70");
  EXPECT_EQ(script->TextAt(5, 14, 2), "16");
  EXPECT_EQ(script->TextAt(5, 1, 2), " 1");
}

TEST_F(RateChartTest, StoredChargesOutOfRangeBecomeZeroWhenTheirCellIsEdited) {
  StoreRates({{2, Rates({{1, Dollars(1500.00)}, {2, Dollars(-2.00)}, {3, Dollars(999.99)},
                         {4, Dollars(5.00)}})}});
  Open();
  const std::string before = ReadFile("upsrates.dat");
  Down();  Down();  Down();      // through weights 1 to 3, typing nothing
  Esc();                         // the clamp alone is no change: no question
  EditRateChart(state);

  EXPECT_FALSE(script->EverShowed("You have made a change!"));
  EXPECT_EQ(BufferRate(1), 0);
  EXPECT_EQ(BufferRate(2), 0);
  EXPECT_EQ(BufferRate(3), Dollars(999.99)) << "999.99 is kept";
  EXPECT_EQ(BufferRate(4), Dollars(5.00));
  EXPECT_EQ(ReadFile("upsrates.dat"), before);
  // When the screen came up, weight 1 was being edited (shown as 0.00, the
  // overflowing figure wiped) while weight 2 still showed what is stored.
  const std::string& first = script->screens.front();
  EXPECT_EQ(first.substr(4 * 81 + 4, 9), "  0.00   ");
  EXPECT_EQ(first.substr(5 * 81 + 4, 6), " -2.00");
}

TEST_F(RateChartTest, F9PrintsTheFileAndLeavesTheEditedRecordAsItWas) {
  StoreRates({{2, Rates({{1, Dollars(4.50)}})}});
  Open();
  script->Alt('d');
  script->Type("7");             // unsaved: 0.07 for 1 pound
  F(9);
  Esc();  Esc();  Esc();  Esc(); // taken by the printout: each ends a section
  script->Type("1");             // the same cell again: 0.71
  Esc();
  script->Type("n");             // the mark survived the printing
  EditRateChart(state);

  const std::string& out = printer->bytes();
  EXPECT_NE(out.find("\r\n 1  4.50  0.00"), std::string::npos) << "the file's charge: " << out;
  size_t weightOneLines = 0;
  for (size_t at = out.find("\r\n 1 "); at != std::string::npos; at = out.find("\r\n 1 ", at + 1))
    ++weightOneLines;
  EXPECT_EQ(weightOneLines, 4u) << "one weight line in each of the four sections";
  EXPECT_EQ(out.find("\r\n 2 "), std::string::npos) << "each section ended after weight 1";
  EXPECT_TRUE(script->EverShowed(kSaveQuestion));
  EXPECT_EQ(BufferRate(1), Dollars(0.71));
  EXPECT_EQ(FileRate(2, 1), Dollars(4.50));
  EXPECT_EQ(script->Pending(), 0u);
}

// --- the printed rate charts ---

std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Dashes(int n) { return std::string(static_cast<size_t>(n), '-'); }

class RateChartPrintoutTest : public RateChartTest {
 protected:
  void SetUp() override {
    RateChartTest::SetUp();
    StoreRates({{2, Rates({{1, Dollars(4.50)}, {45, Dollars(19.00)}, {46, Dollars(20.00)}})},
                {8, Rates({{1, Dollars(9.75)}})},
                {12, Rates({{1, Dollars(15.25)}})},
                {26, Rates({{1, Dollars(120.50)}})},
                {32, Rates({{1, Dollars(6.10)}})},
                {38, Rates({{1, Dollars(11.00)}})},
                {51, Rates({{1, Dollars(7.00)}})}});
    // Zone 89 lies beyond the end of the file: its charges print as 0.00
    // except where the test adds a record below.
    Open();
    ShipperSettings& s = state.settings;
    SetFieldText(s.shipperName, "ACME SHIPPING");
    std::memcpy(state.shipperNumber.number, "CA 123-456", 10);
    s.printerType = 1;  // Epson
    s.residentialCharge = Dollars(1.50);
    s.groundTracCharge = Dollars(0.75);
    s.codCharge = Dollars(4.00);
    s.callTagCharge = Dollars(3.25);
    s.insuranceCharge = Dollars(0.50);
    s.letterRate12 = Dollars(8.50);
    s.letterRate22 = Dollars(11.00);
    s.letterRate26 = Dollars(14.25);
    s.letterRate87 = Dollars(30.00);
    s.letterRate89 = Dollars(45.50);
  }
  const std::string kName = "ACME SHIPPING" + Spaces(27);
};

TEST_F(RateChartPrintoutTest, FourSectionsLineForLine) {
  WriteRateRecord(state.chartFiles, 89, Rates({{1, Dollars(250.00)}}));
  // The buffer of the screen is not the printout's: it must come back as it was.
  state.rateRecord = Rates({{1, Dollars(1.11)}, {70, Dollars(7.77)}});
  const std::string buffer = Bytes(state.rateRecord);
  PrintRateCharts(state);
  EXPECT_EQ(Bytes(state.rateRecord), buffer);
  EXPECT_EQ(Printer().width(), 133);

  const std::vector<std::string> lines = LinesOf(printer->bytes());
  ASSERT_EQ(lines.size(), 346u) << printer->bytes();
  auto expectLine = [&](size_t index, const std::string& text) {
    EXPECT_EQ(lines[index], text) << "line " << index;
  };
  const std::string title = Spaces(25) + "UPS RATE CHART FOR " + kName + " SHIPPER NUMBER CA 123-456";

  // Compressed pitch for the Epson first.
  expectLine(0, "\x0f");

  // Ground.
  const std::string groundHeading[] = {
      title,
      "",
      Spaces(35) + "UPS Ground Service",
      Dashes(86) + " " + Dashes(45),
      Spaces(12) + "Commercial Deliveries" + Spaces(22) + "Residential Deliveries" + Spaces(23) +
          "UPS 3 Day Select",
      Dashes(44) + " " + Dashes(41) + " " + Dashes(45),
      "WT   2     3     4     5     6     7     8     2     3     4     5     6     7     8"
      "      32    33    34    35    36    37    38"};
  for (size_t i = 0; i < 7; ++i) expectLine(1 + i, groundHeading[i]);
  expectLine(8, " 1  4.50  0.00  0.00  0.00  0.00  0.00  9.75  6.00  1.50  1.50  1.50  1.50  1.50"
                " 11.25   6.10  0.00  0.00  0.00  0.00  0.00 11.00");
  expectLine(9, " 2  0.00  0.00  0.00  0.00  0.00  0.00  0.00  1.50  1.50  1.50  1.50  1.50  1.50"
                "  1.50   0.00  0.00  0.00  0.00  0.00  0.00  0.00");
  expectLine(52, "45 19.00  0.00  0.00  0.00  0.00  0.00  0.00 20.50  1.50  1.50  1.50  1.50  1.50"
                 "  1.50   0.00  0.00  0.00  0.00  0.00  0.00  0.00");
  expectLine(53, "\f" + title);  // the heading again after weight 45
  for (size_t i = 1; i < 7; ++i) expectLine(53 + i, groundHeading[i]);
  expectLine(60, "46 20.00  0.00  0.00  0.00  0.00  0.00  0.00 21.50  1.50  1.50  1.50  1.50  1.50"
                 "  1.50   0.00  0.00  0.00  0.00  0.00  0.00  0.00");
  expectLine(84, "70  0.00  0.00  0.00  0.00  0.00  0.00  0.00  1.50  1.50  1.50  1.50  1.50  1.50"
                 "  1.50   0.00  0.00  0.00  0.00  0.00  0.00  0.00");
  expectLine(85, "");
  expectLine(86, "ADDITIONAL SERVICE CHARGES");
  expectLine(87, "COD CHARGE                4.00");
  expectLine(88, "CALL TAG CHARGE           3.25");
  expectLine(89, "INSURANCE CHARGE          0.50");

  // GroundTrac.
  expectLine(90, "\f" + Spaces(19) + "UPS GROUNDTRAC RATE CHART FOR " + kName +
                     " SHIPPER NUMBER CA 123-456");
  expectLine(91, "");
  expectLine(92, Dashes(86));
  expectLine(93, Spaces(12) + "Commercial Deliveries" + Spaces(22) + "Residential Deliveries");
  expectLine(94, Dashes(44) + " " + Dashes(41));
  expectLine(95, "WT   2     3     4     5     6     7     8     2     3     4     5     6     7     8");
  expectLine(96, " 1  5.25  0.75  0.75  0.75  0.75  0.75 10.50  6.75  2.25  2.25  2.25  2.25  2.25"
                 " 12.00");
  EXPECT_EQ(lines[141].substr(0, 20), "\f" + Spaces(19)) << "the heading again after weight 45";
  expectLine(147, "46 20.75  0.75  0.75  0.75  0.75  0.75  0.75 22.25  2.25  2.25  2.25  2.25  2.25"
                  "  2.25");
  expectLine(172, "");

  // Air.
  expectLine(173, "\f" + title);
  expectLine(174, "");
  expectLine(175, Spaces(30) + "UPS Air Service");
  expectLine(176, Dashes(86));
  expectLine(177, Spaces(8) + "UPS 2nd Day Air" + Spaces(15) + "UPS Next Day Air");
  expectLine(178, Dashes(30) + Spaces(2) + Dashes(27) + " " + Dashes(25));
  expectLine(179, "WT    12     14     15     16      22     24     25     26");
  expectLine(180, "LTR  8.50   0.00   0.00   0.00   11.00   0.00   0.00  14.25");
  expectLine(181, " 1  15.25   0.00   0.00   0.00    0.00   0.00   0.00 120.50");
  expectLine(226, "\f" + title);
  expectLine(233, "46   0.00   0.00   0.00   0.00    0.00   0.00   0.00   0.00");
  expectLine(258, "");
  expectLine(259, "ADDITIONAL SERVICE CHARGES");
  expectLine(262, "INSURANCE CHARGE          0.50");

  // Canada: the letter line and the weight lines stop before their last field.
  expectLine(263, "\f" + Spaces(23) + "UPS CANADA RATE CHART FOR " + kName +
                      " SHIPPER NUMBER CA 123-456");
  expectLine(264, "");
  expectLine(265, Spaces(4) + "UPS Ground Service" + Spaces(16) + "UPS Air Service");
  expectLine(266, Dashes(30) + Spaces(6) + Dashes(23) + " " + Dashes(72));
  expectLine(267, "WT    51     52     53     54          87     88     89");
  expectLine(268, "LTR" + Spaces(33) + " 30.00   0.00  45.50 ");
  expectLine(269, " 1   7.00   0.00   0.00   0.00        0.00   0.00 250.00 ");
  expectLine(314, "\f" + Spaces(23) + "UPS CANADA RATE CHART FOR " + kName +
                      " SHIPPER NUMBER CA 123-456");
  expectLine(343, "70   0.00   0.00   0.00   0.00        0.00   0.00   0.00 ");

  // Normal pitch, then a form feed without a line end.
  expectLine(344, "\x12\x1bP");
  expectLine(345, "\f");
}

TEST_F(RateChartPrintoutTest, EscapeEndsOnlyTheSectionItIsPressedIn) {
  state.settings.printerType = 0;  // no control sequences
  script->Type("x");                 // discarded after weight 1
  script->Key(scan::kEsc, 27);       // ends the ground section after weight 2
  PrintRateCharts(state);

  const std::vector<std::string> lines = LinesOf(printer->bytes());
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[7].substr(0, 3), " 1 ");
  EXPECT_EQ(lines[8].substr(0, 3), " 2 ");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], "ADDITIONAL SERVICE CHARGES");
  EXPECT_EQ(lines[13], "INSURANCE CHARGE          0.50");
  EXPECT_EQ(lines[14].substr(0, 20), "\f" + Spaces(19)) << "the GroundTrac section follows";
  // Ground: 7 + 2 + 5 lines. GroundTrac, Air and Canada print all 70
  // weights: 6 + 70 + 6 + 1, 7 + 1 + 70 + 7 + 5 and 5 + 1 + 70 + 5 lines;
  // then the final form feed.
  EXPECT_EQ(lines.size(), 14u + 83 + 90 + 81 + 1);
  EXPECT_EQ(lines.back(), "\f");
  EXPECT_EQ(script->Pending(), 0u);
}

// In a PDF the rate chart of a printer of type 0 keeps its rows whole, on
// as many pages as the Epson's compressed chart.
TEST_F(RateChartPrintoutTest, OnAnUnknownPrinterThePdfKeepsEveryRowWholeOnTheEpsonsPages) {
  const std::string why = WhyNoPdfTools();
  if (!why.empty()) GTEST_SKIP() << why;
  auto printAndRender = [&](int printerType, const std::string& name) {
    state.settings.printerType = static_cast<int16_t>(printerType);
    printer->Clear();
    PrintRateCharts(state);
    const std::string path = (std::filesystem::current_path() / name).string();
    std::ofstream(path, std::ios::binary) << RenderedPdf(printer->bytes(), name);
    return std::make_pair(path, printer->bytes());
  };
  const auto [epsonPdf, epsonBytes] = printAndRender(1, "epson.pdf");
  const auto [plainPdf, plainBytes] = printAndRender(0, "plain.pdf");
  const TextPages lines = PrinterTextPages(plainBytes);
  EXPECT_EQ(lines, PrinterTextPages(epsonBytes)) << "the same text as the Epson's";
  EXPECT_EQ(PdfPageCount(plainPdf), PdfPageCount(epsonPdf));
  EXPECT_EQ(PdfTextPagesAtTheirPitch(plainPdf, lines), lines);
}

}  // namespace
}  // namespace shiptab

// The zone chart screens, driven by keys and clicks on the script console
// over chart files opened as start-up opens them in a fresh directory: the
// stored form and the cells shown, moves between cells, records and pages
// with their wrapping, clicks on cells, the refusal of out-of-range values
// on Enter, and what reaches "upszone.dat" / "upsczone.dat" with F8, F10 and
// Escape with its save question.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "charts/canadian_zone_chart_screen.h"
#include "charts/us_zone_chart_screen.h"
#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk_services/program_state.h"
#include "support/chart_fixture.h"

namespace shiptab {
namespace {

class ZoneChartScreenTest : public ChartScreenTest {
 protected:
  // Writes chart files as they would be on disk before the program starts.
  void StoreUsChart(const std::vector<std::pair<int, ZoneRecord>>& rows) {
    std::string bytes(kZoneRecordCount * sizeof(ZoneRecord), '\0');
    for (const auto& [index, row] : rows)
      std::memcpy(bytes.data() + (index - 1) * sizeof row, &row, sizeof row);
    WriteFile("upszone.dat", bytes);
  }
  void StoreCanadianChart(const std::vector<std::pair<int, CanadianZoneRecord>>& rows) {
    std::string bytes(kCanadianZoneRecordCount * sizeof(CanadianZoneRecord), '\0');
    for (const auto& [index, row] : rows)
      std::memcpy(bytes.data() + (index - 1) * sizeof row, &row, sizeof row);
    WriteFile("upsczone.dat", bytes);
  }
  std::string UsFileRecord(int index) {
    return ReadFile("upszone.dat").substr((index - 1) * sizeof(ZoneRecord), sizeof(ZoneRecord));
  }
  std::string CanadianFileRecord(int index) {
    return ReadFile("upsczone.dat")
        .substr((index - 1) * sizeof(CanadianZoneRecord), sizeof(CanadianZoneRecord));
  }
  static std::string Us(const ZoneRecord& row) { return Bytes(row); }
  static std::string Ca(const CanadianZoneRecord& row) { return Bytes(row); }
  const ZoneRecord& UsTable(int index) { return state.zoneTable[index - 1]; }
  const CanadianZoneRecord& CaTable(int index) { return state.canadianZoneTable[index - 1]; }
};

const std::string kLine(1, static_cast<char>(196));  // ─

TEST_F(ZoneChartScreenTest, UsScreenShowsTheStoredFormAndThePages) {
  StoreUsChart({{1, UsZoneRow(5, 9, 2, 12, 22, 32)},
                {26, UsZoneRow(100, 149, 5, 35, 15, 25)},
                {96, UsZoneRow(990, 999, 8, 38, 18, 28)},
                {97, UsZoneRow(600, 601, 7, 37, 17, 27)}});
  Open();
  std::string page0, page1;
  PgDn();
  Esc();
  EditUsZoneChart(state);
  // The screen as it was when the first cell waited for its first key.
  page0 = script->screens.front();
  page1 = script->ScreenText();

  auto row = [](const std::string& screen, int r) { return screen.substr((r - 1) * 81, 80); };
  EXPECT_EQ(row(page0, 1).substr(1, 19), "005-009  2 12 22 32");
  EXPECT_EQ(row(page0, 2).substr(21, 19), "100-149  5 35 15 25") << "record 26: block 1, row 2";
  EXPECT_EQ(row(page0, 24).substr(61, 19), "990-999  8 38 18 28") << "record 96";
  EXPECT_EQ(row(page0, 3).substr(1, 19), "000-000  0  0  0  0");
  EXPECT_EQ(row(page1, 1).substr(1, 19), "600-601  7 37 17 27") << "record 97 heads page 1";
  EXPECT_EQ(row(page1, 24).substr(61, 19), "000-000  0  0  0  0");

  // The form: the letters down column 1 within the line, the bottom line.
  std::string letters;
  for (int r = 1; r <= 24; ++r) letters += row(page1, r)[0];
  const std::string bar(1, static_cast<char>(179));
  EXPECT_EQ(letters, bar + bar + bar + bar + "UPS" + bar + "ZONE" + bar + "CHART" + bar + bar +
                         bar + bar + bar + bar);
  EXPECT_EQ(row(page1, 25).substr(21, 40), "ESCape" + kLine + "to" + kLine + "Quit" + kLine +
                                               kLine + "F10" + kLine + "to" + kLine + "Save" +
                                               kLine + kLine + "F9" + kLine + "to" + kLine +
                                               "Print");
  EXPECT_EQ(static_cast<uint8_t>(row(page1, 25)[0]), 192) << "the corner";
  EXPECT_EQ(script->AttributeAt(25, 22), 14) << "key names in yellow";
  EXPECT_EQ(script->AttributeAt(25, 2), 4) << "the line in red";
  EXPECT_EQ(script->AttributeAt(5, 1), 2) << "letters in green";
  EXPECT_EQ(script->AttributeAt(1, 5), 14) << "the dash is part of the form";
  EXPECT_EQ(script->AttributeAt(1, 22), 7) << "values in white";
}

TEST_F(ZoneChartScreenTest, UsScreenMovesWrapsChangesPagesAndSavesOnEscapeYes) {
  StoreUsChart({{1, UsZoneRow(5, 123, 0, 0, 0, 0)}});
  Open();
  script->Type("7");  Enter();   // 005 becomes 057; to the high prefix
  script->Type("4");  Enter();   // a fourth digit into 123 is ignored
  script->Type("3");  Enter();   // the four zones, then on to record 2
  script->Type("4");  Enter();
  script->Type("5");  Enter();
  script->Type("6");  Enter();
  Up();                          // back to record 1
  Up();                          // above record 1 is record 96
  script->Type("9");  Down();    // below record 96 is record 1
  script->Type("8");             // 57 becomes 578
  PgDn();                        // page 1: record 97
  script->Type("7");  PgDn();    // PgDn on page 1 stays on the cell
  script->Type("1");  Up();      // 71; above record 97 is record 192
  script->Type("4");  Enter();
  PgUp();                        // page 0: record 1
  PgUp();                        // PgUp on page 0 stays on the cell
  Down();  Down();
  script->Type("3");  Esc();     // record 3
  script->Type("y");             // save before exiting
  EditUsZoneChart(state);

  EXPECT_TRUE(script->EverShowed("You have made a change! Save before exiting (Y/N)?"));
  EXPECT_EQ(Us(UsTable(1)), Us(UsZoneRow(578, 123, 3, 4, 5, 6)));
  EXPECT_EQ(UsTable(2).lowPrefix.get(), 0);
  EXPECT_EQ(UsTable(3).lowPrefix.get(), 3);
  EXPECT_EQ(UsTable(96).lowPrefix.get(), 9);
  EXPECT_EQ(UsTable(97).lowPrefix.get(), 71);
  EXPECT_EQ(UsTable(192).lowPrefix.get(), 4);
  for (int i = 1; i <= kZoneRecordCount; ++i)
    ASSERT_EQ(UsFileRecord(i), Us(UsTable(i))) << "record " << i << " of upszone.dat";
  EXPECT_EQ(script->RowText(1).substr(1, 19), "578-123  3  4  5  6");
  EXPECT_EQ(script->Pending(), 0u);
}

TEST_F(ZoneChartScreenTest, UsScreenClickMovesToTheCellUnderTheMouse) {
  Open();
  script->Click(46, 3);          // block 2, row 3, high prefix: record 51
  script->Type("4");  Enter();   // then the ground zone (EditMoney)
  Enter(); Enter(); Enter(); Enter();  // through the zones to record 52
  script->Type("2");
  script->Click(9, 3);           // the blank between prefix and zones: no move
  script->Click(30, 25);         // the bottom line: no move
  script->Type("5");             // record 52's low prefix: 25
  script->Click(77, 24);         // block 3, row 24, 2nd Day Air: record 96
  script->Type("9");  Up();
  F(10);
  script->Type("x");             // closes the message box
  Esc();                         // saved: leaves without a question
  EditUsZoneChart(state);

  EXPECT_EQ(UsTable(51).highPrefix.get(), 4);
  EXPECT_EQ(UsTable(52).lowPrefix.get(), 25);
  EXPECT_EQ(UsTable(96).secondDayAirZone.get(), 9);
  EXPECT_EQ(UsFileRecord(51), Us(UsZoneRow(0, 4, 0, 0, 0, 0)));
  EXPECT_EQ(UsFileRecord(52), Us(UsZoneRow(25, 0, 0, 0, 0, 0)));
  EXPECT_EQ(UsFileRecord(96), Us(UsZoneRow(0, 0, 0, 0, 9, 0)));
  EXPECT_TRUE(script->EverShowed("- INFORMATION HAS BEEN SAVED -"));
  EXPECT_FALSE(script->EverShowed("You have made a change!"));
  EXPECT_EQ(script->Pending(), 0u);
}

TEST_F(ZoneChartScreenTest, UsScreenEscapeNoReadsTheFileBack) {
  StoreUsChart({{1, UsZoneRow(5, 9, 2, 12, 22, 32)}});
  Open();
  script->Type("1");             // 051, still in the low prefix cell
  script->Click(40, 10, MouseButton::Right);  // the prefix cell takes a right click as Escape
  script->Type("n");
  EditUsZoneChart(state);

  EXPECT_TRUE(script->EverShowed("You have made a change! Save before exiting (Y/N)?"));
  EXPECT_EQ(Us(UsTable(1)), Us(UsZoneRow(5, 9, 2, 12, 22, 32))) << "the change is discarded";
  EXPECT_EQ(UsFileRecord(1), Us(UsZoneRow(5, 9, 2, 12, 22, 32)));
}

TEST_F(ZoneChartScreenTest, UsScreenUnchangedChartLeavesWithoutAQuestion) {
  StoreUsChart({{1, UsZoneRow(5, 9, 2, 12, 22, 32)}});
  Open();
  Enter(); Enter(); Down(); Up();
  script->Alt('d');
  script->Type("5");  Enter();   // the value it had: no change
  Esc();                         // a question would run the script out
  EditUsZoneChart(state);
  EXPECT_FALSE(script->EverShowed("You have made a change!"));
}

TEST_F(ZoneChartScreenTest, UsScreenF8BlanksOnlyTheFileUntilTheChartIsSaved) {
  StoreUsChart({{1, UsZoneRow(5, 9, 2, 12, 22, 32)}, {192, UsZoneRow(990, 999, 8, 38, 18, 28)}});
  Open();
  F(8);
  script->Type("y");
  Esc();
  EditUsZoneChart(state);
  EXPECT_TRUE(script->EverShowed("Initalize chart (Y/N)?"));
  EXPECT_EQ(ReadFile("upszone.dat"), std::string(2304, '\0'));
  EXPECT_EQ(Us(UsTable(1)), Us(UsZoneRow(5, 9, 2, 12, 22, 32))) << "the table keeps the chart";

  // F8 and then F10: the file holds the chart that was shown.
  F(8);
  script->Type("y");
  F(10);
  script->Type("x");
  Esc();
  EditUsZoneChart(state);
  EXPECT_EQ(UsFileRecord(1), Us(UsZoneRow(5, 9, 2, 12, 22, 32)));
  EXPECT_EQ(UsFileRecord(192), Us(UsZoneRow(990, 999, 8, 38, 18, 28)));

  // F8 answered N leaves the file alone.
  F(8);
  script->Type("n");
  Esc();
  EditUsZoneChart(state);
  EXPECT_EQ(UsFileRecord(1), Us(UsZoneRow(5, 9, 2, 12, 22, 32)));
}

TEST_F(ZoneChartScreenTest, UsScreenF9PrintsAndContinuesOnTheSameCell) {
  StoreUsChart({{1, UsZoneRow(5, 9, 2, 12, 22, 32)}});
  Open();
  F(9);
  Esc();                         // taken by the printout after its first chart line
  script->Type("1");             // still on record 1, low prefix: 051
  Esc();
  script->Type("y");
  EditUsZoneChart(state);

  const std::string& out = printer->bytes();
  EXPECT_EQ(out.rfind("ZONE CHART FOR ", 0), 0u) << out;
  EXPECT_NE(out.find("\r\n005-009 2 12 22 32\r\n\f"), std::string::npos) << out;
  EXPECT_EQ(UsFileRecord(1), Us(UsZoneRow(51, 9, 2, 12, 22, 32)));
}

TEST_F(ZoneChartScreenTest, CanadianScreenShowsEditsWrapsAndSavesWithF10) {
  StoreCanadianChart({{25, CanadianZoneRow("K1A", "K9Z ", 51)}});
  Open();
  Esc();
  EditCanadianZoneChart(state);
  // Record 1 (zero bytes) in columns 1-12, record 25 from column 12 (its
  // block's first column holds the last digit of record 1's zone).
  EXPECT_EQ(script->RowText(1).substr(0, 12), std::string(1, static_cast<char>(179)) +
                                                  "    -     0");
  EXPECT_EQ(script->RowText(1).substr(12, 11), " K1A-K9Z 51") << "record 25: block 1, row 1";
  for (int dash : {6, 17, 28, 39, 50, 61, 72})
    EXPECT_EQ(script->TextAt(24, dash, 1), "-") << "column " << dash;
  EXPECT_EQ(script->RowText(25).substr(21, 6), "ESCape");

  const int beepsBefore = script->beeps();
  script->Type("m5a");  Enter();  // upper-cased
  script->Type("m5z");  Enter();
  script->Type("95");   Enter();  // above 89: refused, the cursor stays
  Down();                         // an arrow keeps the value out of range
  Up();  Up();                    // above record 1 is record 168
  script->Type("v5k");  Down();   // below record 168 is record 1
  Enter();  Enter();
  script->Key(scan::kBackspace, 8);
  script->Key(scan::kBackspace, 8);
  script->Type("51");   Enter();  // record 1's zone; on to record 2
  F(10);
  script->Type("x");
  Esc();
  EditCanadianZoneChart(state);

  EXPECT_GT(script->beeps(), beepsBefore) << "Enter on 95 beeps";
  EXPECT_EQ(Ca(CaTable(1)), Ca(CanadianZoneRow("M5A", "M5Z ", 51)));
  CanadianZoneRecord last{};
  std::memcpy(last.lowPrefix, "V5K", 3);  // the high prefix was never written
  EXPECT_EQ(Ca(CaTable(168)), Ca(last));
  for (int i = 1; i <= kCanadianZoneRecordCount; ++i)
    ASSERT_EQ(CanadianFileRecord(i), Ca(CaTable(i))) << "record " << i << " of upsczone.dat";
  EXPECT_TRUE(script->EverShowed("- INFORMATION HAS BEEN SAVED -"));
  EXPECT_FALSE(script->EverShowed("You have made a change!"));
}

TEST_F(ZoneChartScreenTest, CanadianScreenKeepsOutOfRangeZoneLeftByAnArrow) {
  Open();
  Enter();  Enter();
  script->Type("95");  Enter();   // refused
  Down();                         // kept
  Esc();
  script->Type("y");
  EditCanadianZoneChart(state);
  EXPECT_EQ(CaTable(1).zone.get(), 95);
  EXPECT_EQ(CanadianFileRecord(1), Ca(CaTable(1)));
}

TEST_F(ZoneChartScreenTest, CanadianScreenClickFromTheZoneCell) {
  Open();
  Enter();  Enter();              // record 1's zone: the editor that reads the mouse
  script->Click(12, 2);           // the second column of block 0's zone: record 2
  script->Type("7");  Enter();    // on to record 3
  Enter();  Enter();
  script->Click(18, 5);           // block 1, row 5, high prefix: record 29
  script->Type("abc");  Enter();
  Esc();
  script->Type("y");
  EditCanadianZoneChart(state);

  EXPECT_EQ(CaTable(2).zone.get(), 7);
  CanadianZoneRecord expected{};
  std::memcpy(expected.highPrefix, "ABC ", 4);
  EXPECT_EQ(Ca(CaTable(29)), Ca(expected));
  EXPECT_EQ(CanadianFileRecord(29), Ca(expected));
  EXPECT_EQ(CanadianFileRecord(2).substr(7), std::string("\x07\x00", 2));
}

TEST_F(ZoneChartScreenTest, CanadianScreenEscapeNoRereadsAndPassingBlankCellsChangesNothing) {
  StoreCanadianChart({{1, CanadianZoneRow("K1A", "K9Z ", 51)}});
  Open();
  Down();  Enter();  Enter();  Enter();  // through record 2, never written
  Esc();                                 // nothing changed: no question
  EditCanadianZoneChart(state);
  EXPECT_FALSE(script->EverShowed("You have made a change!"));
  EXPECT_EQ(Ca(CaTable(2)), Ca(CanadianZoneRecord{})) << "still zero bytes";

  script->Type("x1x");  Enter();
  Esc();
  script->Type("n");
  EditCanadianZoneChart(state);
  EXPECT_TRUE(script->EverShowed("You have made a change! Save before exiting (Y/N)?"));
  EXPECT_EQ(Ca(CaTable(1)), Ca(CanadianZoneRow("K1A", "K9Z ", 51)));
}

TEST_F(ZoneChartScreenTest, CanadianScreenF8BlanksOnlyTheFile) {
  StoreCanadianChart({{1, CanadianZoneRow("K1A", "K9Z ", 51)}});
  Open();
  F(8);
  script->Type("y");
  Esc();
  EditCanadianZoneChart(state);
  EXPECT_EQ(ReadFile("upsczone.dat"), std::string(1512, '\0'));
  EXPECT_EQ(Ca(CaTable(1)), Ca(CanadianZoneRow("K1A", "K9Z ", 51)));
}

}  // namespace
}  // namespace shiptab

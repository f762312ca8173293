// The main screen: the image cell for cell, and the current entry's values
// and charges written onto it.
#include "log/main_screen.h"

#include "desk/chart_files.h"
#include "desk_services/program_state.h"
#include "shiptab_fixture.h"

namespace shiptab {
namespace {

// The image as listed for the main screen: labels with their colons, the
// help box and the summary box; every other cell a blank in 14 on 0.
ScreenBuffer ExpectedImage() {
  ScreenBuffer e;
  // Every cell is filled first, so the later steps need to write only what is not blank. Rows and
  // columns are 1-based.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) e.at(r, c) = Cell{' ', 14};
  auto put = [&e](int row, int column, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i)
      e.at(row, column + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), attribute};
  };
  // Label i stands on row 2 + i with its colon in column 14. The null entries, i = 11 and 15,
  // leave out rows 13 and 17, whose labels are written below together with their colons.
  const char* labels[] = {"Reference #", "Company",  "Attention",  "Address",  "City",
                          "State",       "Zip",      "Residential", "Zone",    "Weight",
                          "Oversize",    nullptr,    "Groundtrac", "Call Tag", "COD Amount",
                          nullptr,       "Alt Control"};
  for (int i = 0; i < 17; ++i) {
    if (labels[i] == nullptr) continue;
    put(2 + i, 1, labels[i], 14);
    put(2 + i, 14, ":", 14);
  }
  put(13, 1, "Declared Val :", 14);
  put(17, 1, "Instructions :", 14);
  put(19, 1, "Pickup Record:", 14);
  put(19, 27, "Ship Date:", 14);
  // Draws a double-line box in code page 437 characters. The edges run through the corner cells,
  // so the four corners must be written last.
  auto frame = [&e](int top, int left, int bottom, int right, uint8_t a) {
    for (int c = left; c <= right; ++c) e.at(top, c) = e.at(bottom, c) = Cell{205, a};
    for (int r = top; r <= bottom; ++r) e.at(r, left) = e.at(r, right) = Cell{186, a};
    e.at(top, left) = Cell{201, a};
    e.at(top, right) = Cell{187, a};
    e.at(bottom, left) = Cell{200, a};
    e.at(bottom, right) = Cell{188, a};
  };
  frame(2, 47, 10, 80, 2);
  // The dividing line on row 7 separates the key help from the index and history lines. Its two
  // end pieces replace side cells of the frame, so this must follow the frame call.
  for (int c = 48; c <= 79; ++c) e.at(7, c) = Cell{205, 2};
  e.at(7, 47) = Cell{204, 2};
  e.at(7, 80) = Cell{185, 2};
  const char* keys[][2] = {{"F1", "Search Records"},
                           {"F5", "Previous Record"},
                           {"F6", "Next Record"},
                           {"Escape", "Close Pull Down Menu"}};
  for (int i = 0; i < 4; ++i) {
    put(3 + i, 50, keys[i][0], 14);
    put(3 + i, 57, "-", 14);
    put(3 + i, 59, keys[i][1], 6);
  }
  put(8, 50, "Index", 14);
  put(8, 57, ":", 14);
  put(9, 50, "History:", 14);
  frame(20, 1, 24, 41, 6);
  // Written over the top edge of the box just drawn, covering columns 4 to 31; before the frame
  // call it would be overwritten.
  put(20, 4, "UPS Shipping Charges Summary", 6);
  put(21, 4, "Freight", 14);
  put(21, 23, "Call Tag", 14);
  put(22, 4, "Insurance", 14);
  put(22, 23, "Gnd Trac", 14);
  put(23, 4, "COD", 14);
  put(23, 26, "Total", 12);
  return e;
}

TEST(MainScreenImageTest, MatchesTheListedImageCellForCell) {
  const ScreenBuffer expected = ExpectedImage();
  const ScreenBuffer& image = MainScreenImage();
  int differences = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (image.at(r, c) == expected.at(r, c)) continue;
      // Reports only the first five differing cells but counts them all, so an image shifted by
      // one column does not flood the output with up to 2000 messages.
      if (++differences <= 5)
        ADD_FAILURE() << "row " << r << " column " << c << ": character "
                      << int(image.at(r, c).character) << " attribute "
                      << int(image.at(r, c).attribute) << ", expected "
                      << int(expected.at(r, c).character) << " / "
                      << int(expected.at(r, c).attribute);
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(MainScreenImageTest, PickupRecordIsShownInGroups) {
  // The texts show the first three digits, the next three and the last two, without the sign. With
  // fewer than eight digits the last group repeats some: 1234567 ends in 67 after 456, and 1234
  // gives 123, 4 and 34. The result is always compared at ten characters.
  const std::pair<int32_t, const char*> cases[] = {
      {12345678, "123 456 78"}, {1234567, "123 456 67"}, {-12345678, "123 456 78"},
      {1234, "123 4 34   "},    {0, "0  0      "}};
  for (const auto& [number, shown] : cases)
    EXPECT_EQ(FormatPickupRecord(number), std::string(shown).substr(0, 10)) << number;
}

class ShowCurrentEntryTest : public ShiptabTest {
 protected:
  void SetUp() override {
    ShiptabTest::SetUp();
    OpenChartFiles(state.chartFiles, state.zoneTable, state.shipperNumber,
                   state.canadianZoneTable, state.settings);
    // Charges count in ten-thousandths: 45000 is 4.50 and 7500 is 0.75.
    state.settings.codCharge = 45000;      // 4.50
    state.settings.callTagCharge = 25000;  // 2.50
    state.settings.groundTracCharge = 7500;
    state.settings.letterRate22 = 113000;  // 11.30
    // The image has to be on the screen first, because ShowCurrentEntry writes just the values
    // onto it.
    ShowMainScreenImage();
  }
};

TEST_F(ShowCurrentEntryTest, WritesEveryValueAtItsPlace) {
  ShipmentEntry e = MakeEntry("R-17", "ANN LEE", "LEE & CO");
  e.ZONE = 22;
  // A weight of 99 stands for a letter: the weight field then shows LTR and the freight comes from
  // letterRate22, as the zone is 22.
  e.LBS = 99;
  e.RESDEL = 1;
  e.GROUNDTRAC = 7;  // any nonzero value is yes
  e.CALLTAG = 1;
  e.VALUE = 1234500;  // 123.45
  // 99999900 in ten-thousandths, which fills all seven columns of the field.
  e.COD = 999999 * 100;  // 9999.99
  SetFieldText(e.INSTRUCTIONS, "CASH ONLY");
  SetFieldText(e.ALTCONTROL, "ALT9");
  // Index 5 is the G of SPRINGFIELD, so the row is expected to read "SPRIN FIELD".
  e.CITY[5] = '\0';  // bytes never written show as blanks
  state.currentEntry = e;
  state.currentIndex = 3;
  ShowCurrentEntry(state);

  const ScriptConsole& s = script();
  // Pairs of row and text, each text padded to the full width of its field, so the check also
  // proves that the blanks behind a short value are written.
  const std::pair<int, std::string> values[] = {
      {2, "R-17       "},   {3, "LEE & CO" + std::string(22, ' ')},
      {4, "ANN LEE" + std::string(23, ' ')}, {5, "1 MAIN ST" + std::string(21, ' ')},
      {6, "SPRIN FIELD       "}, {7, "IL" + std::string(28, ' ')},
      {8, "62701  "},       {9, "Y"},
      {10, "  22"},         {11, " LTR"},
      {12, "N"},            {13, " 123.45"},
      {14, "Y"},            {15, "Y"},
      {16, "9999.99"},      {17, "CASH ONLY           "},
      {18, "ALT9      "}};
  for (const auto& [row, text] : values) {
    EXPECT_EQ(s.TextAt(row, 16, static_cast<int>(text.size())), text) << "row " << row;
    EXPECT_EQ(s.AttributeAt(row, 16), 7) << "row " << row;
  }
  EXPECT_EQ(s.TextAt(19, 16, 10), "          ") << "no pickup record in the log";
  EXPECT_EQ(s.TextAt(8, 59, 16), "Receiver Company");
  EXPECT_EQ(s.AttributeAt(8, 59), 4);
  EXPECT_EQ(s.TextAt(9, 59, 3), "OFF");
  EXPECT_EQ(s.AttributeAt(9, 59), 4);

  // Letter in zone 22: freight 11.30, insurance 1 unit of 0, COD 4.50,
  // call tag 2.50, Gnd Trac 0.75, total 11.30 + 4.50 + 2.50 + 0.75.
  EXPECT_EQ(s.TextAt(21, 15, 7), "  11.30");
  EXPECT_EQ(s.TextAt(22, 15, 7), "   0.00");
  EXPECT_EQ(s.TextAt(23, 15, 7), "   4.50");
  EXPECT_EQ(s.TextAt(21, 32, 7), "   2.50");
  EXPECT_EQ(s.TextAt(22, 32, 7), "   0.75");
  // In stored units 113000 + 45000 + 25000 + 7500 = 190500, shown as 19.05.
  EXPECT_EQ(s.TextAt(23, 32, 7), "  19.05");
  EXPECT_EQ(s.AttributeAt(23, 32), 7);
}

TEST_F(ShowCurrentEntryTest, WeightsZonesAndHistoryFields) {
  // The last two arguments are the pickup record and the ship date as a Julian day number: 2449173
  // is July 4, 1993.
  ShipmentEntry e = MakeEntry("9", "N", "C", 12345678, 2449173);
  e.ZONE = 5;
  e.LBS = 7;
  state.currentEntry = e;
  state.historyMode = 1;
  ShowCurrentEntry(state);
  EXPECT_EQ(script().TextAt(10, 16, 4), "   5");
  // An ordinary weight appears as its number, unlike the 99 of the test above.
  EXPECT_EQ(script().TextAt(11, 16, 4), "   7");
  EXPECT_EQ(script().TextAt(19, 16, 10), "123 456 78");
  EXPECT_EQ(script().TextAt(19, 37, 10), "07-04-1993");
  // The trailing blank matters: it wipes the last letter of an OFF shown earlier.
  EXPECT_EQ(script().TextAt(9, 59, 3), "ON ");
}

TEST_F(ShowCurrentEntryTest, TheEntryFormKeepsItsOwnIndexAndHistoryPlaces) {
  // Both marker texts are as wide as the fields they stand in, 16 and 3 characters, so a write to
  // any part of either field would show.
  WriteText("FORM TEXT HERE..", 8, 59, 7);
  WriteText("XYZ", 9, 59, 7);
  state.entryFormOpen = true;
  ShowCurrentEntry(state);
  EXPECT_EQ(script().TextAt(8, 59, 16), "FORM TEXT HERE..");
  EXPECT_EQ(script().TextAt(9, 59, 3), "XYZ");
  EXPECT_EQ(script().TextAt(23, 32, 7), "   0.00") << "the summary is still written";
}

}  // namespace
}  // namespace shiptab

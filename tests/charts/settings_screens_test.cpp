// The settings screens (additional charges, shipper information, shipper
// number), driven by keys on the script console over the settings files
// opened as start-up opens them in a fresh directory: what a saved change
// writes into "upsshipr.dat" and "upsno.dat" and at which offset, Escape
// with its save question, the ranges and digit limits of the fields, the
// Y/N fields, the state code check of the shipper number, and the charges
// computed afterwards with the changed settings and rates.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/additional_charges_screen.h"
#include "charts/rate_chart_screen.h"
#include "charts/shipper_information_screen.h"
#include "charts/shipper_number_screen.h"
#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk_services/program_state.h"
#include "desk_services/state_charges.h"
#include "support/chart_fixture.h"
#include "terminal/keymap.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

std::string Le16Bytes(int16_t v) { Le16 x; x.set(v); return Bytes(x); }
std::string Le32Bytes(int32_t v) { Le32 x; x.set(v); return Bytes(x); }
std::string Le64Bytes(int64_t v) { Le64 x; x.set(v); return Bytes(x); }

class SettingsScreenTest : public ChartScreenTest {
 protected:
  // Writes "upsshipr.dat" as it would be on disk before the program starts.
  void StoreSettings(const ShipperSettings& settings) { WriteFile("upsshipr.dat", Bytes(settings)); }
  std::string SettingsFile() { return ReadFile("upsshipr.dat"); }
  std::string Number() { return std::string(state.shipperNumber.number, 10); }

  void Down(int times = 1) {
    for (int i = 0; i < times; ++i) ChartScreenTest::Down();
  }
  void SaveAndLeave() {
    F(10);
    script->Type("x");  // closes "- INFORMATION HAS BEEN SAVED -"
    Esc();              // saved: leaves without a question
  }
};

TEST_F(SettingsScreenTest, AdditionalChargesSavedReachTheFileAtTheirOffsets) {
  struct Case {
    const char* name;
    int field;
    const char* typed;  // after Alt+D, which clears an amount (ignored by Y/N fields)
    size_t offset;
    std::string bytes;
  };
  const Case cases[] = {
      {"pickup record 99999999", 1, "99999999", 0, Le32Bytes(99999999)},
      {"pickup record 123456789 takes 8 digits", 1, "123456789", 0, Le32Bytes(12345678)},
      {"COD charge", 2, "450", 4, Le64Bytes(Dollars(4.50))},
      {"call tag", 3, "325", 12, Le64Bytes(Dollars(3.25))},
      {"insurance", 4, "50", 20, Le64Bytes(Dollars(0.50))},
      {"residential", 5, "175", 28, Le64Bytes(Dollars(1.75))},
      {"GroundTrac", 6, "75", 276, Le64Bytes(Dollars(0.75))},
      {"letter rate 12", 7, "850", 226, Le64Bytes(Dollars(8.50))},
      {"letter rate 16", 10, "1234", 250, Le64Bytes(Dollars(12.34))},
      {"letter rate 22", 11, "1100", 36, Le64Bytes(Dollars(11.00))},
      {"letter rate 26", 14, "1425", 288, Le64Bytes(Dollars(14.25))},
      {"letter rate 89", 17, "4550", 218, Le64Bytes(Dollars(45.50))},
      {"default reference", 18, "12345678901", 174, Le64Bytes(12345678901LL * kCurrencyUnit)},
      {"printer type", 19, "2", 182, Le16Bytes(2)},
      {"Color Monitor", 20, "y", 274, Le16Bytes(2)},
      {"New Customers", 21, "y", 274, Le16Bytes(1)},
      {"Pkg ID on COD", 22, "y", 274, Le16Bytes(4)},
      {"Print Return", 23, "y", 274, Le16Bytes(8)},
      {"label type", 24, "1", 296, Le16Bytes(1)},
      {"label height", 25, "12", 284, Le16Bytes(12)},
      {"start line", 26, "3", 286, Le16Bytes(3)},
      {"Pkg ID = Alt #", 27, "y", 274, Le16Bytes(16)},
  };
  for (const Case& c : cases) {
    ResetProgramState(state);
    std::remove("upsshipr.dat");
    Open();
    const std::string before = SettingsFile();
    ASSERT_EQ(before, std::string(298, '\0'));
    Down(c.field - 1);
    script->Alt('d');
    script->Type(c.typed);
    Enter();
    SaveAndLeave();
    EditAdditionalCharges(state);

    std::string expected = before;
    expected.replace(c.offset, c.bytes.size(), c.bytes);
    EXPECT_EQ(SettingsFile(), expected) << c.name;
    EXPECT_EQ(Bytes(state.settings), expected) << c.name << ": the settings in memory";
    EXPECT_TRUE(script->EverShowed("- INFORMATION HAS BEEN SAVED -")) << c.name;
    EXPECT_FALSE(script->EverShowed("You have made a change!")) << c.name;
    EXPECT_EQ(script->Pending(), 0u) << c.name;
    script->screens.clear();
  }
}

TEST_F(SettingsScreenTest, AdditionalChargesScreenShowsLabelsAndValues) {
  ShipperSettings stored{};
  stored.pickupRecordNumber = 1234;
  stored.codCharge = Dollars(4.5);
  stored.letterRate25 = Dollars(13.75);
  stored.defaultReference = 5001 * kCurrencyUnit;
  stored.printerType = 1;
  stored.labelType = 1;
  SetOption(stored, OptionFlag::PrintReturn, true);
  StoreSettings(stored);
  Open();
  Esc();
  EditAdditionalCharges(state);
  const std::string& screen = script->screens.front();
  auto at = [&](int row, int column, size_t length) {
    return screen.substr(static_cast<size_t>((row - 1) * 81 + column - 1), length);
  };
  EXPECT_EQ(at(2, 19, 51), "ADDITIONAL SHIPPING CHARGES AND DEFAULT INFORMATION");
  EXPECT_EQ(at(4, 12, 24), "Pickup Record :     1234");
  EXPECT_EQ(at(5, 12, 24), "COD Charge    :     4.50");
  EXPECT_EQ(at(13, 48, 8), "   13.75");
  EXPECT_EQ(at(16, 12, 56), "Default Ref#  :        5001  0 Defeats Automatic Default");
  EXPECT_EQ(at(17, 28, 1), "1");
  EXPECT_EQ(at(17, 34, 38), "0-Unknown 1-Epson 2-LaserJet 3-Okidata");
  EXPECT_EQ(at(18, 28, 1), "N");
  EXPECT_EQ(at(21, 12, 33), "Print Return  : Y   Label Type: 1");
  EXPECT_EQ(at(25, 23, 41), "F10 to Save Information - ESC)ape to Quit");
  const ScreenBuffer& cells = script->firstScreen;
  EXPECT_EQ(cells.at(5, 12).attribute, 6) << "labels in 6 on 0";
  EXPECT_EQ(cells.at(25, 23).attribute, 14) << "the save line in 14 on 0";
  EXPECT_EQ(cells.at(2, 19).attribute, 12) << "the title in 12 on 0";
  EXPECT_EQ(cells.at(2, 10).attribute, 12) << "the frame in 12 on 0";
  EXPECT_EQ(cells.at(5, 28).attribute, 7) << "values in 7 on 0";
  EXPECT_EQ(cells.at(4, 35).attribute, MakeAttribute(0, 7)) << "the field being edited";
  EXPECT_EQ(script->RowText(5).substr(11, 15), std::string(15, ' ')) << "the screen is restored";
}

TEST_F(SettingsScreenTest, EscapeWithNDiscardsAndEscapeWithYSaves) {
  ShipperSettings stored{};
  stored.codCharge = Dollars(4.00);
  stored.labelType = 0;
  StoreSettings(stored);
  Open();
  const std::string before = SettingsFile();

  // N: a changed label type only (the field loop wraps from field 1 up).
  Up();  Up();  Up();  Up();     // field 24, the label type
  script->Type("1");  Esc();
  script->Type("n");
  EditAdditionalCharges(state);
  EXPECT_TRUE(script->EverShowed(kSaveQuestion));
  EXPECT_EQ(SettingsFile(), before);
  EXPECT_EQ(state.settings.labelType.get(), 0) << "record 1 read again on leaving";

  // N on the shipper information screen: an origin ZIP only.
  script->screens.clear();
  Down(4);
  script->Type("60601");  Esc();
  script->Type("n");
  EditShipperInformation(state);
  EXPECT_TRUE(script->EverShowed(kSaveQuestion));
  EXPECT_EQ(SettingsFile(), before);
  EXPECT_EQ(Bytes(state.settings.originZipHigh), std::string(6, '\0'));

  // Y saves without the message.
  script->screens.clear();
  Down();
  script->Type("5");  Up();      // 40.05
  Esc();
  script->Type("y");
  EditAdditionalCharges(state);
  EXPECT_EQ(state.settings.codCharge.get(), Dollars(40.05));
  EXPECT_EQ(SettingsFile().substr(4, 8), Le64Bytes(Dollars(40.05)));
  EXPECT_FALSE(script->EverShowed("- INFORMATION HAS BEEN SAVED -"));

  // A change saved with F10 and a later change discarded with N.
  script->screens.clear();
  Down();
  script->Alt('d');
  script->Type("1");  F(10);
  script->Type("x");
  script->Alt('d');
  script->Type("2");  Esc();
  script->Type("n");
  EditAdditionalCharges(state);
  EXPECT_EQ(state.settings.codCharge.get(), Dollars(0.01));
  EXPECT_EQ(SettingsFile().substr(4, 8), Le64Bytes(Dollars(0.01)));
  EXPECT_EQ(script->Pending(), 0u);
}

TEST_F(SettingsScreenTest, AdditionalChargesRangesAndYesNoAnswers) {
  Open();
  Up();                                 // field 27, Pkg ID = Alt #
  script->Type(" ");  Enter();          // a blank answer is edited again
  script->Type("q");  Enter();          // so is any other letter
  script->Type("y");  Up();             // Y, then up to field 26
  script->Type("30");  Enter();         // above 25: refused on Enter
  Up();                                 // Up keeps it; field 25
  script->Type("25");  Enter();         // 25 is accepted: on to field 26
  F(9);                                 // does nothing
  Down();                               // field 27
  Down();                               // wraps to field 1
  script->Type("123456789");  Enter();  // 12345678: the ninth digit is ignored
  const int beepsBefore = script->beeps();
  SaveAndLeave();
  EditAdditionalCharges(state);

  const ShipperSettings& s = state.settings;
  EXPECT_EQ(s.pickupRecordNumber.get(), 12345678);
  EXPECT_TRUE(HasOption(s, OptionFlag::PackageIdIsAltNumber));
  EXPECT_EQ(s.optionFlags.get(), 16);
  EXPECT_EQ(s.labelStartLine.get(), 30) << "an arrow keeps an out-of-range value";
  EXPECT_EQ(s.labelHeight.get(), 25);
  EXPECT_EQ(script->beeps(), beepsBefore + 1) << "Enter on 30";
  EXPECT_EQ(SettingsFile(), Bytes(s));
}

TEST_F(SettingsScreenTest, ShipperInformationSavedReachesTheFileAtItsOffsets) {
  ShipperSettings stored{};
  stored.codCharge = Dollars(4.00);
  StoreSettings(stored);
  Open();
  script->Type("acme shipping");  Enter();
  Enter();                                   // the address: passed over
  script->Type("chicago il 60601");  Down();
  script->Type("60601");  Enter();
  script->Type("6069x");                     // x refused by the mask: 6069
  Enter();
  SaveAndLeave();
  EditShipperInformation(state);

  std::string expected = Bytes(stored);
  expected.replace(44, 40, "ACME SHIPPING" + std::string(27, ' '));
  expected.replace(124, 40, "CHICAGO IL 60601" + std::string(24, ' '));
  expected.replace(184, 6, "606-01");
  expected.replace(190, 6, "606-9 ");
  EXPECT_EQ(SettingsFile(), expected)
      << "the address passed over keeps its zero bytes; nothing else moves";
  EXPECT_EQ(Bytes(state.settings), expected);
  EXPECT_TRUE(script->EverShowed("SETUP FOR SHIPPER INFORMATION"));
  EXPECT_TRUE(script->EverShowed("- INFORMATION HAS BEEN SAVED -"));
}

TEST_F(SettingsScreenTest, ShipperNumberRefusesAnUnknownStateCode) {
  std::memcpy(state.shipperNumber.number, "CA 123-456", 10);
  WriteFile("upsno.dat", "CA 123-456");
  Open();
  EXPECT_EQ(Number(), "CA 123-456");

  script->Type("XX");  Enter();  // refused: the old number comes back
  script->Type("ny");  F(10);    // accepted and written
  Esc();                         // saved: no question
  const int beepsBefore = script->beeps();
  EditShipperNumber(state);
  EXPECT_EQ(script->beeps(), beepsBefore + 1);
  EXPECT_TRUE(script->EverShowed("SETUP SHIPPER NUMBER"));
  EXPECT_EQ(Number(), "NY 123-456");
  EXPECT_EQ(ReadFile("upsno.dat"), "NY 123-456");
  EXPECT_FALSE(script->EverShowed("You have made a change!"));

  // A refused edit left by F10: F10 acts on the old number.
  script->Type("zz999-999");  F(10);
  Esc();
  EditShipperNumber(state);
  EXPECT_EQ(Number(), "NY 123-456");
  EXPECT_EQ(ReadFile("upsno.dat"), "NY 123-456");

  // Escape with N gives back the number the screen was entered with.
  script->screens.clear();
  script->Type("tx");  Enter();
  Esc();
  script->Type("n");
  EditShipperNumber(state);
  EXPECT_TRUE(script->EverShowed(kSaveQuestion));
  EXPECT_EQ(Number(), "NY 123-456");
  EXPECT_EQ(ReadFile("upsno.dat"), "NY 123-456");

  // Saved with F10, changed again, then N: memory keeps what the file holds.
  script->Type("tx");  F(10);
  script->Type("ok");  Esc();
  script->Type("n");
  EditShipperNumber(state);
  EXPECT_EQ(Number(), "TX 123-456");
  EXPECT_EQ(ReadFile("upsno.dat"), "TX 123-456");
  EXPECT_EQ(script->Pending(), 0u);
}

TEST_F(SettingsScreenTest, ShipperNumberWithoutAFileStartsAtTheDefault) {
  Open();
  EXPECT_EQ(Number(), "XX 123-456");
  script->Type("   999");  Enter();  // still XX: refused
  Esc();                            // nothing changed: no question
  EditShipperNumber(state);
  EXPECT_EQ(Number(), "XX 123-456");
  EXPECT_FALSE(std::filesystem::exists("upsno.dat"));

  script->Type("pr");  Esc();       // PR is a code; Y writes a new file
  script->Type("y");
  EditShipperNumber(state);
  EXPECT_EQ(Number(), "PR 123-456");
  EXPECT_EQ(ReadFile("upsno.dat"), "PR 123-456");

  // What the next start-up reads.
  ResetProgramState(state);
  Open();
  EXPECT_EQ(Number(), "PR 123-456");
}

TEST_F(SettingsScreenTest, ChargesComputedAfterwardsUseTheChangedSettingsAndRates) {
  Open();
  ShipmentEntry package = BlankEntry();
  package.ZONE = 2;
  package.LBS = 5;
  package.RESDEL = 1;
  package.COD = Dollars(10.00);
  ShipmentEntry letter = BlankEntry();
  letter.ZONE = 22;
  letter.LBS = 99;
  EXPECT_EQ(ComputeEntryCharges(state, package), 0);

  // Zone 2, 5 pounds: 7.25, saved.
  Down(4);
  script->Type("725");  F(10);
  script->Type("x");
  Esc();
  EditRateChart(state);

  // COD 4.50, residential 1.75, letter rate 22 11.00, saved.
  Down();
  script->Type("450");  Down(3);
  script->Type("175");  Down(6);
  script->Type("1100");
  SaveAndLeave();
  EditAdditionalCharges(state);

  EXPECT_EQ(ComputeEntryCharges(state, package), Dollars(7.25 + 1.75 + 4.50));
  EXPECT_EQ(ComputeEntryCharges(state, letter), Dollars(11.00));

  // A change left with N is not charged.
  Down();
  script->Alt('d');
  script->Type("999");  Esc();
  script->Type("n");
  EditAdditionalCharges(state);
  EXPECT_EQ(ComputeEntryCharges(state, package), Dollars(7.25 + 1.75 + 4.50));

  // Nor a rate left unsaved on the rate chart.
  Down(4);
  script->Type("9");  Esc();
  script->Type("n");
  EditRateChart(state);
  EXPECT_EQ(ComputeEntryCharges(state, package), Dollars(7.25 + 1.75 + 4.50));
  EXPECT_EQ(script->Pending(), 0u);
}

}  // namespace
}  // namespace shiptab

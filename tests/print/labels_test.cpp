// Shipping labels: the printouts of both layouts against golden files typed
// from the label rules, and the label selection and the print-all loop run
// on the script console over a log in the in-process record manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "label_test_support.h"
#include "print/label_selection.h"
#include "print/shipping_label.h"
#include "terminal/keymap.h"

namespace shiptab {
namespace {

// Checks shipping labels on two levels. The golden tests hand settings and an entry straight to
// PrintShippingLabel and compare the bytes in the memory port. The run tests queue the operator's
// keys first, then call the selection or the print-all action, which reads those keys, walks the
// log and prints to the same port. What was printed is read back as the list of package
// references, so a repeated label shows up as a repeated reference. Keys must be queued before the
// call, since an empty script ends it with ScriptExhausted.
constexpr int16_t kReturn = static_cast<int16_t>(OptionFlag::PrintReturn);

// One printout to check: the settings and entry go in, golden names the file under the labels
// fixtures, and name appears in the failure message.
struct GoldenLabel {
  const char* name;
  ShipperSettings settings;
  ShipmentEntry entry;
  const char* golden;
};

TEST_F(LabelTest, LabelsMatchTheirGoldenPrintouts) {
  const GoldenLabel cases[] = {
      {"layout 0, return address, type 0", TestSettings(0, 0, kReturn), UsEntry(),
       "layout0_return_type0.prn"},
      {"layout 0, start line 1 starts at once", TestSettings(0, 0, kReturn, 20, 1), UsEntry(),
       "layout0_return_type0.prn"},
      {"layout 0, no return address, Epson", TestSettings(1, 0, 0), UsEntry(),
       "layout0_noreturn_epson.prn"},
      {"layout 1, return address, Epson, start line 3", TestSettings(1, 1, kReturn, 20, 3),
       UsEntry(), "layout1_return_epson_start3.prn"},
      {"layout 1, no return address, type 0, Canadian", TestSettings(0, 1, 0), CanadianEntry(),
       "canadian_layout1_type0.prn"},
      {"lines beyond labelHeight, Epson", TestSettings(1, 0, kReturn, 10, 3), UsEntry(),
       "over_height_epson.prn"},
  };
  for (const GoldenLabel& c : cases) {
    // The port collects bytes across calls, so each case has to start from an empty one.
    port->Clear();
    PrintShippingLabel(c.settings, TestShipperNumber(), c.entry);
    EXPECT_EQ(port->bytes(), Golden(c.golden)) << c.name;
  }
}

TEST_F(LabelTest, OtherLabelTypesPrintNothing) {
  // 256 has a zero low byte: a label type cut to eight bits would become 0 and print layout 0.
  for (int labelType : {2, -1, 256}) {
    port->Clear();
    PrintShippingLabel(TestSettings(1, labelType, kReturn), TestShipperNumber(), UsEntry());
    EXPECT_EQ(port->bytes(), "") << "labelType " << labelType;
  }
}

// Five entries whose reference, name and company orders all differ.
class LabelRunTest : public LabelTest {
 protected:
  // The base set-up comes first because WriteLog needs its record manager, and because it puts its
  // own settings in the state, which are replaced here. By name the references run 10003, 10005,
  // 10002, 10004, 10001; by company 10004, 10003, 10002, 10001, 10005.
  void SetUp() override {
    LabelTest::SetUp();
    const char* names[] = {"EVE", "CAROL", "ALICE", "DAVE", "BOB"};
    const char* companies[] = {"PINE CO", "OAK CO", "ELM CO", "ASH CO", "YEW CO"};
    std::vector<ShipmentEntry> entries;
    for (int i = 0; i < 5; ++i) {
      ShipmentEntry e = UsEntry(std::to_string(10001 + i), names[i]);
      SetFieldText(e.COMPANY, companies[i]);
      entries.push_back(e);
    }
    WriteLog(entries);
    state.settings = TestSettings(1, 0, kReturn);
  }
  std::vector<std::string> LabelsPrinted() const { return PrintedReferences("*  PKG ID #"); }
  std::string CurrentReference() const { return FieldText(state.currentEntry.REFERENCE); }
};

TEST_F(LabelRunTest, SelectionShowsItsWindowAndTheReferencesInIndexOrder) {
  // With no keys queued the selection throws at its first wait, and the remembered screen is the
  // one checked below.
  EXPECT_THROW(SelectLabelsToPrint(state, 2), ScriptExhausted);
  const WaitingScriptConsole& s = *script;
  EXPECT_EQ(s.WaitingText(14, 43, 30), "PRINT SELECTED SHIPPING LABELS");
  EXPECT_EQ(s.WaitingAttribute(14, 43), MakeAttribute(10, 7));
  EXPECT_EQ(s.WaitingText(15, 36, 44), "You May Review and Select Any Label to Print");
  EXPECT_EQ(s.WaitingAttribute(15, 36), MakeAttribute(12, 7));
  const char* keys[] = {"SPACE BAR - ", "RETURN    - ", "ESC)ape   - "};
  const char* actions[] = {"Select Labels to Print", "Exit and PRINT Selected Labels",
                           "Exit With NO Labels Printed"};
  for (int i = 0; i < 3; ++i) {
    // The key names are 12 characters from column 37, so the actions start at column 49.
    EXPECT_EQ(s.WaitingText(17 + i, 37, 12), keys[i]);
    EXPECT_EQ(s.WaitingAttribute(17 + i, 37), MakeAttribute(14, 7));
    EXPECT_EQ(s.WaitingText(17 + i, 49, static_cast<int>(std::string(actions[i]).size())), actions[i]);
    EXPECT_EQ(s.WaitingAttribute(17 + i, 49), MakeAttribute(0, 7));
  }
  EXPECT_EQ(s.WaitingAttribute(16, 36), MakeAttribute(4, 7)) << "window interior";
  // Name order: ALICE 10003, BOB 10005, CAROL 10002, DAVE 10004, EVE 10001;
  // the list box's items start at row 2, column 24.
  const char* byName[] = {"10003", "10005", "10002", "10004", "10001"};
  // Five items fill rows 2 to 6; the blank row 7 below shows that no sixth is listed.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.WaitingText(2 + i, 24, 5), byName[i]) << "item " << i + 1;
  EXPECT_EQ(s.WaitingText(7, 24, 5), "     ");
  EXPECT_EQ(port->bytes(), "");
}

TEST_F(LabelRunTest, ReturnPrintsTheTaggedLabelsAskingUntilTheFirstYes) {
  FillScreen();
  const std::string before = script->Dump();
  // Tag items 2 and 4 of the name order, RETURN; the first label: no, then yes.
  script->Key(scan::kDown).Type(" ").Key(scan::kDown).Key(scan::kDown).Type(" \r").Type("NY");
  SelectLabelsToPrint(state, 2);
  // The N prints 10005 a second time; the Y ends the questions, so 10004 follows without one.
  EXPECT_EQ(LabelsPrinted(), (std::vector<std::string>{"10005", "10005", "10004"}));
  EXPECT_EQ(script->Pending(), 0u);
  EXPECT_TRUE(script->Dump() == before) << "the screen is restored";
}

TEST_F(LabelRunTest, EscapePrintsNothing) {
  FillScreen();
  const std::string before = script->Dump();
  // Two labels are tagged before ESC, so an empty port shows that the tags were dropped.
  script->Type(" ").Key(scan::kDown).Type(" ").Key(scan::kEsc, 27);
  SelectLabelsToPrint(state, 1);
  EXPECT_EQ(port->bytes(), "");
  EXPECT_TRUE(script->Dump() == before) << "the screen is restored";
}

TEST_F(LabelRunTest, PrintAllAsksAfterEachLabelUntilTheFirstYes) {
  // The current entry is moved off the first one, to show that the run still starts at 10001.
  state.currentEntry = UsEntry("10004");
  // The first Y accepts printing all. N, N, Y then answer the question after each print of 10001,
  // which therefore appears three times.
  script->Type("Y").Type("NNY");
  PrintShippingLabelsAction(state);
  EXPECT_EQ(LabelsPrinted(),
            (std::vector<std::string>{"10001", "10001", "10001", "10002", "10003", "10004", "10005"}));
  EXPECT_EQ(script->Pending(), 0u);
  EXPECT_EQ(CurrentReference(), "10001") << "the first entry is current again";
}

TEST_F(LabelRunTest, PrintAllAsksTheAlignmentQuestionOnTheBottomLine) {
  script->Type("Y");
  EXPECT_THROW(PrintShippingLabelsAction(state), ScriptExhausted);
  EXPECT_EQ(LabelsPrinted(), (std::vector<std::string>{"10001"}));
  EXPECT_NE(script->WaitingText(25, 1, 80).find("Was this label printed properly (Y/N)?"),
            std::string::npos);
}

TEST_F(LabelRunTest, NoToPrintAllSelectsByTheCurrentIndex) {
  state.currentIndex = 3;  // company order: ASH 10004 first
  // N declines printing all, the blank tags the first item, RETURN ends the selection and Y
  // accepts the alignment.
  script->Type("N").Type(" \r").Type("Y");
  PrintShippingLabelsAction(state);
  EXPECT_EQ(LabelsPrinted(), (std::vector<std::string>{"10004"}));
  EXPECT_EQ(script->Pending(), 0u);
  EXPECT_EQ(CurrentReference(), "10001") << "the first entry is current again";
}

}  // namespace
}  // namespace shiptab

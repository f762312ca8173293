// The main loop's menu bar: every title, item and help line, the colour and
// monochrome menu settings, the dispatch conditions, and the boxes of the
// main loop (program information, shipping date).
#include "app/dispatch.h"
#include "app/main_menu.h"
#include "app/shipping_date_box.h"
#include "platform/clock.h"
#include "shiptab_fixture.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

using MainMenuTest = ShiptabTest;

struct MenuLine {
  char title;  // hot key of the menu
  int item;    // 0: the title
  const char* text;
  const char* help;
};

// Item numbers must run from 1 in screen order without gaps, because the test below turns them
// into a count of Down presses. A title row has item 0 and is reached through the bar instead.
const MenuLine kMenuLines[] = {
    {'f', 0, "Functions", "ENTER, UPDATE OR REVIEW SHIPTAB ENTRIES."},
    {'f', 1, "Enter New Entry", "ENTER A NEW ENTRY INTO THE CURRENT SHIPTAB LOG."},
    {'f', 2, "Delete Current Entry", "DELETE THE CURRENT ENTRY FROM THE SHIPTAB LOG."},
    {'f', 3, "Update Current Entry", "UPDATE THE CURRENT ENTRY IN THE SHIPTAB LOG."},
    {'f', 4, "Change Index", "SWITCH BETWEEN DIFFERENT INDEXES TO SORT INFORMATION SHOWN ON SCREEN."},
    {'f', 5, "Quit to DOS", "EXIT PROGRAM AND RETURN TO DOS."},
    {'p', 0, "Print", "PRINT PICKUP RECORD, SHIPPING LABELS AND COD TAGS."},
    {'p', 1, "Shipping Labels", "PRINT ALL SHIPPING LABELS OR ONLY ONE FOR THE CURRENT ENTRY."},
    {'p', 2, "COD Tags", "PRINT ALL COD TAGS."},
    {'p', 3, "Manifest - Current Pickup Record", "PRINT SHIPPING MANIFEST AND STORE SHIPPING HISTORY."},
    {'p', 4, "Reprint Prior Manifest", "REPRINT A PRIOR MANIFEST FROM INFORMATION CONTAINED IN HISTORY FILE."},
    {'p', 5, "One COD Tag", "PRINT COD TAG FOR ONLY THIS SINGLE ENTRY."},
    {'c', 0, "Charts", "UPDATE RATE AND ZONE CHARTS AND DEFAULT SHIPPER INFORMATION."},
    {'c', 1, "Rate Chart", "UPDATE UPS RATE CHART."},
    {'c', 2, "US Zone Chart", "UPDATE US UPS ZONE CHART."},
    {'c', 3, "Canadian Zone Ground Chart", "UPDATE CANADIAN GROUND UPS ZONE CHART."},
    {'c', 4, "Additional Rate Chart/Setup", "UPDATE NEXT DAY AIR RATES AND SHIPPER SETUP INFORMATION."},
    {'h', 0, "History", "SWITCH BETWEEN CURRENT SHIPTAB AND ALL PRIOR SHIPPING HISTORY OR CHANGE INDEX."},
    {'h', 1, "History Toggle ON/OFF", "SWITCH BETWEEN CURRENT SHIPTAB AND PRIOR SHIPPING HISTORY."},
    {'h', 2, "Delete Old History", "DELETE HISTORY PRIOR TO A GIVEN DATE."},
    {'h', 3, "Billing History", "WORK WITH BILLING HISTORY FOR PRIOR PICKUP RECORDS."},
    {'d', 0, "DataBases", "SWITCH BETWEEN CURRENT SHIPTAB AND ALL PRIOR SHIPPING HISTORY OR CHANGE INDEX."},
    {'d', 1, "Customer Database", "ADD, DELETE AND CHANGE CUSTOMERS FROM DATABASE"},
    {'d', 2, "Shipper Information", "UPDATE SHIPPER DEFAULT INFORMATION."},
    {'d', 3, "Program Information", "PROGRAM INFORMATION AND COPYRIGHT NOTICE"},
    {'d', 4, "Enter Shipper Number", "CHANGE SHIPPER NUMBER"},
};

// The whole of row 25 as expected: one blank in column 1, the text from column 2, then blanks up
// to column 80. Comparing all 80 columns also catches remains of a longer help line shown before.
std::string HelpRow(const char* help) {
  std::string row = std::string(" ") + help;
  row.resize(80, ' ');
  return row;
}

// Each title and item on screen with its help line on row 25, reached as the
// operator reaches it: the title hot key opens the menu on item 1, Down
// moves on; a title alone is highlighted by Right from Functions.
TEST_F(MainMenuTest, EveryTitleAndItemShowsItsHelpLine) {
  // The hot keys in bar order, so the position of a letter is the number of Right presses from
  // Functions: 'c' is at 2, which takes two presses.
  const std::string titles = "fpchd";
  for (const MenuLine& line : kMenuLines) {
    // Each line starts on a console of its own, so neither the keys nor the open menu of the line
    // before can affect it.
    NewConsole();
    if (line.item == 0) {
      for (size_t i = 0; i < titles.find(line.title); ++i) script().Key(scan::kRight);
    } else {
      script().Type(std::string(1, line.title));
      // Counts from 1 because opening the menu already highlights item 1; item 3 takes two presses
      // of Down.
      for (int i = 1; i < line.item; ++i) script().Key(scan::kDown);
    }
    RunUntilScriptEnds();
    EXPECT_TRUE(script().ScreenContains(line.text)) << line.text;
    EXPECT_EQ(script().RowText(25), HelpRow(line.help)) << line.text;
  }
  // Two blanks stand before each title, which gives the columns used by the colour test: Functions
  // from 3, Print from 14, Charts from 21, and the last letter of DataBases in column 46.
  EXPECT_EQ(script().RowText(1).substr(0, 46), "  Functions  Print  Charts  History  DataBases");
}

TEST_F(MainMenuTest, MenuSettingsFollowTheColorMonitorOption) {
  struct Case {
    bool colour;
    int16_t frame, titleHotKey, itemHotKey, barSelected, highlight;
  };
  // Colour: the bar-selected and highlight attributes stay as InitWindowRecord set them.
  const Case cases[] = {{true, MakeAttribute(4, 7), MakeAttribute(4, 7), MakeAttribute(1, 7), 79, 79},
                        {false, MakeAttribute(0, 7), MakeAttribute(7, 0), MakeAttribute(7, 0),
                         MakeAttribute(7, 0), MakeAttribute(7, 0)}};
  for (const Case& c : cases) {
    const char* name = c.colour ? "colour" : "monochrome";
    ShipperSettings settings{};
    SetOption(settings, OptionFlag::ColorMonitor, c.colour);
    // The option is stored before the run begins. NewConsole is called alike for both cases, so
    // the stored option is what makes their colours differ.
    WriteSettings(settings);
    NewConsole();
    script().Type("p").Key(scan::kDown);  // Print open, item 2 highlighted
    RunUntilScriptEnds();
    const ScriptConsole& s = script();
    // Bar: "Functions" from column 3, "Print" from 14, "Charts" from 21.
    // Print's pull-down: columns 12-47.
    EXPECT_EQ(s.AttributeAt(1, 3), c.titleHotKey) << name << ": F of Functions";
    EXPECT_EQ(s.AttributeAt(1, 21), c.titleHotKey) << name << ": C of Charts";
    // Column 5 is the n of Functions: neither a hot key nor part of the current title, so it shows
    // the plain bar colour.
    EXPECT_EQ(s.AttributeAt(1, 5), MakeAttribute(0, 7)) << name << ": the bar";
    // Both the hot key letter in column 14 and a later letter in 16 are checked, because the
    // selection colour has to cover the hot key colour as well.
    EXPECT_EQ(s.AttributeAt(1, 14), c.barSelected) << name << ": the current title";
    EXPECT_EQ(s.AttributeAt(1, 16), c.barSelected) << name << ": the current title";
    // The width follows from the longest item, "Manifest - Current Pickup Record": 32 characters,
    // a blank on either side and two frame columns make 36, columns 12 to 47.
    EXPECT_EQ(s.AttributeAt(2, 12), c.frame) << name << ": the pull-down frame";
    EXPECT_EQ(s.AttributeAt(3, 14), c.itemHotKey) << name << ": S of Shipping Labels";
    EXPECT_EQ(s.AttributeAt(3, 16), MakeAttribute(0, 7)) << name << ": an item";
    // Below the bar and the frame's top edge, item n stands on row n + 2. After one Down, item 2
    // on row 4 is highlighted and item 1 on row 3 is back in its ordinary colours.
    EXPECT_EQ(s.AttributeAt(4, 16), c.highlight) << name << ": the highlighted item";
    EXPECT_EQ(s.AttributeAt(25, 2), MakeAttribute(0, 7)) << name << ": the help line";
  }
}

TEST_F(MainMenuTest, ProgramInformationBoxWaitsForAKey) {
  Choose('d', 'p');
  // No key follows the menu choice, so the script runs out while the box is still waiting and the
  // screen is examined with the box on it. The second half adds a key to see the box close.
  RunUntilScriptEnds();
  EXPECT_TRUE(script().ScreenContains("         SHIPTAB"));
  EXPECT_TRUE(script().ScreenContains("             Version 4.00.00"));
  EXPECT_TRUE(script().ScreenContains("- Press Any Key to Continue -"));
  EXPECT_FALSE(script().ScreenContains("Reference #")) << "the screen is cleared under the box";

  NewConsole();
  Choose('d', 'p');
  script().Type("x");
  RunUntilScriptEnds();
  EXPECT_FALSE(script().ScreenContains("Version 4.00.00"));
  EXPECT_TRUE(script().ScreenContains("Reference #")) << "back on the main screen";
}

TEST_F(MainMenuTest, RightButtonOnTheBarDoesNothing) {
  WriteLog({MakeEntry("42", "A", "B")});
  script().Click(40, 12, MouseButton::Right);
  // The quit keys come after the click, so they must still be accepted for the run to end by
  // itself with result 0.
  Quit();
  EXPECT_EQ(Run(), 0);
}

TEST_F(MainMenuTest, DispatchConditions) {
  WriteLog({MakeEntry("42", "A", "B")});
  RunUntilScriptEnds();  // start-up: the log has an entry, log mode
  using namespace condition;
  // Joined conditions must hold together. From here on the test alters `state` directly, one field
  // at a time, to see which condition each field decides.
  EXPECT_TRUE(ConditionsHold(state, kNeedsEntry | kLogOnly));
  EXPECT_FALSE(ConditionsHold(state, kHistoryExists));
  state.historyMode = 1;
  EXPECT_FALSE(ConditionsHold(state, kLogOnly));
  EXPECT_TRUE(ConditionsHold(state, kNeedsEntry));
  state.historyMode = 0;
  state.currentEntry = BlankEntry();
  EXPECT_FALSE(ConditionsHold(state, kNeedsEntry));
  EXPECT_TRUE(ConditionsHold(state, kLogOnly));
  // An empty file is enough, since the condition asks only whether the file exists. It was false
  // above, before the file was written.
  WriteFile("UpsHist.dat", "");
  EXPECT_TRUE(ConditionsHold(state, kHistoryExists)) << "the name matches in any case";

  // Every menu item has exactly one row; the function keys F1, F5, F6 need an entry.
  for (int16_t menu = 1; menu <= 5; ++menu) {
    // Element 0 of a menu's texts is its title, so items start at 1, the same numbering the
    // dispatch rows use. Rows with a scan code belong to function keys and are not counted.
    for (size_t item = 1; item < MainMenu().texts[static_cast<size_t>(menu)].size(); ++item) {
      int rows = 0;
      for (const DispatchRow& row : DispatchTable())
        if (row.scanCode == 0 && row.menu == menu && row.item == static_cast<int16_t>(item)) ++rows;
      EXPECT_EQ(rows, 1) << "menu " << menu << " item " << item;
    }
  }
  // Every row carries out something: an item without an operation would be a dead menu entry.
  for (const DispatchRow& row : DispatchTable())
    EXPECT_NE(row.action, nullptr) << "menu " << row.menu << " item " << row.item << " key " << int(row.scanCode);
  for (uint8_t key : {scan::kF1, scan::kF5, scan::kF6}) {
    bool found = false;
    // Equality asks for kNeedsEntry and no further condition; a key without a row leaves `found`
    // false and fails too.
    for (const DispatchRow& row : DispatchTable())
      if (row.scanCode == key) found = (row.conditions == kNeedsEntry);
    EXPECT_TRUE(found) << "F key " << int(key);
  }
}

TEST_F(MainMenuTest, ShippingDateBoxStartsOnTodayAndReturnsWhatIsLeft) {
  seams_.FixToday({1996, 3, 7});
  // Without any keys the box stays open until the script ends, so its texts and the preset date
  // can be read from the screen.
  CallUntilScriptEnds([] { AskShippingDate(); });
  EXPECT_TRUE(script().ScreenContains("ENTER SHIPPING DATE"));
  EXPECT_TRUE(script().ScreenContains("Enter the date that you would"));
  EXPECT_TRUE(script().ScreenContains("like to show on the shipping"));
  EXPECT_TRUE(script().ScreenContains("manifest that you are printing."));
  EXPECT_TRUE(script().ScreenContains("03-07-1996"));

  PrepareRun();
  NewConsole().Key(scan::kEnter, '\r');
  EXPECT_EQ(AskShippingDate(), "03-07-1996");
  EXPECT_FALSE(script().ScreenContains("ENTER SHIPPING DATE")) << "the box is removed";

  PrepareRun();
  // The typed digits replace the first two characters and the rest of the preset date stays:
  // 03-07-1996 becomes 04-07-1996.
  NewConsole().Type("04").Key(scan::kEnter, '\r');
  EXPECT_EQ(AskShippingDate(), "04-07-1996");
}

}  // namespace
}  // namespace shiptab

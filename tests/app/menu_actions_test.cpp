// The main loop's own steps around the actions of other subsystems.
#include "shiptab_fixture.h"

namespace shiptab {
namespace {

class MenuActionsTest : public ShiptabTest {};

TEST_F(MenuActionsTest, CustomerDatabaseLeavesTheLogIndexAsItWas) {
  WriteLog({MakeEntry("42", "SMITH", "GAMMA"), MakeEntry("99", "ADAMS", "OMEGA")});
  ChangeIndexTo(2);                 // browse the log by name
  Choose('d', 'c');                 // DataBases, Customer Database (starts on customer index 1)
  Choose('f', 'q');                 // its Functions, Quit to Main Menu
  RunUntilScriptEnds();
  EXPECT_EQ(state.currentIndex, 2);
  EXPECT_EQ(ShownIndexName(), "Receiver Name   ");
}

// Each row is a menu item whose screen shows a text the main screen never does.
TEST_F(MenuActionsTest, MenuItemsOpenTheirScreens) {
  struct Case {
    char title, item;
    const char* shown;
  } cases[] = {
      {'c', 'r', "Zone"},              // rate chart: the zone heading
      {'d', 'p', "Version 4.00.00"},   // program information
      {'d', 'c', "CUSTOMER FROM DATABASE"},  // customer database: its own help line
      {'p', 'm', "ENTER SHIPPING DATE"},     // manifest: the shipping-date box first
      {'p', 'r', "REPRINT PRIOR PICKUP RECORD"},  // reprint: its pickup record field
  };
  WriteLog({MakeEntry("42", "SMITH", "GAMMA")});
  for (const Case& c : cases) {
    NewConsole();
    Choose(c.title, c.item);
    RunUntilScriptEnds();
    EXPECT_TRUE(script().ScreenContains(c.shown)) << c.title << c.item << "\n" << script().ScreenText();
  }
  NewConsole();
  Choose('c', 'u');  // US zone chart: "CHART" written down column 1, rows 14-18
  RunUntilScriptEnds();
  std::string column;
  for (int row = 14; row <= 18; ++row) column += script().TextAt(row, 1, 1);
  EXPECT_EQ(column, "CHART") << script().ScreenText();
}

}  // namespace
}  // namespace shiptab

// The menu bar driven by scripted keys and clicks: what it returns, what it
// refuses, what it draws, and that it leaves the screen as it found it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/shot_console.h"
#include "terminal/keymap.h"
#include "toolkit_fixture.h"
#include "ui/input.h"
#include "ui/pull_down_menu.h"

namespace shiptab {
namespace {

// Menus (row 0 unused, no empty terminators: the tables end the menus):
//   1 "File"      Open, -, Print (disabled), Save, Quit   bar columns 2-7
//   2 "Edit"      Undo, Cut                               bar columns 8-13
//   3 "Utilities" Sort, Purge                             bar columns 14-24
// The File pull-down is rows 2-8, columns 1-9; the Edit one rows 2-5, 7-14.
const MenuTexts kMenus{{}, {"File", "Open", "-", "Print", "Save", "Quit"}, {"Edit", "Undo", "Cut"},
                       {"Utilities", "Sort", "Purge"}};
// Lines up with kMenus entry by entry: the first text of a row belongs to the title, the rest to
// the items. The empty text at index 2 stands opposite the separator and keeps "PRINT IT" at item
// 3.
const MenuTexts kHelp{{}, {"FILE MENU", "OPEN A FILE", "", "PRINT IT", "SAVE IT", "LEAVE"},
                      {"EDIT MENU"}};  // menu 3 has no help row: empty help
// Only item 3 of menu 1, Print, is disabled. Menus 2 and 3 have no row here, and the cases below
// still choose their items, so a missing value counts as enabled.
const MenuValues kDisabled{{}, {0, 0, 0, 1, 0, 0}};
// A 1 makes the first letter of the text its hot key, and the separator has 0 for none.
const MenuValues kHotKeys{{}, {1, 1, 0, 1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
// Enter chooses an item; F5 lets a case end the menu wherever the highlight stands and read it
// back. Esc is left out because its normal work is to close a pull-down; a case that wants it as
// an exit key adds it.
const KeyList kExitKeys{"\r", ScanKeyText(scan::kF1), ScanKeyText(scan::kF5),
                        ScanKeyText(scan::kF6), ScanKeyText(scan::kF8), ScanKeyText(scan::kF10)};

// Replaces the base SetUp without calling it, so StartMenu has to set script and record itself;
// the base TearDown still checks that every saved area is released. Tests that let the menu return
// go through Run. Tests of the drawing give it too little input, catch ScriptExhausted, and read
// the screen from the console's waitingScreen copy through Char, Attr and SnapText.
class PullDownMenuTest : public ToolkitTest {
 protected:
  void SetUp() override { StartMenu(); }
  // A fresh console with the patterned screen and a fresh menu record: each
  // case of a table starts here.
  void StartMenu() {
    // Both pointers name the same console: snapshot gives access to waitingScreen, script is the
    // base-class pointer the fixture declares. Each call replaces the console, so both must be set
    // again here.
    snapshot = &seams.UseConsole(std::make_unique<ShotConsole>());
    script = snapshot;
    InitWindowRecord(record);
    record.top = 1;
    record.helpRow = 25;
    record.menuNumber = 1;
    // Item 0 starts with only the bar active; another number starts with the pull-down already
    // open.
    record.itemNumber = 0;
    // A patterned screen, so that a missed restore shows.
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col)
        script->screen().at(row, col) = Cell{static_cast<uint8_t>('a' + (row * 7 + col) % 26), 7};
  }
  // Runs the menu and checks that rows 1-24 are as before.
  void Run(const MenuTexts& menus = kMenus, const KeyList& exits = kExitKeys) {
    std::vector<std::string> before;
    // Row 25 is left out because the help text stays there after the menu returns.
    for (int row = 1; row < kScreenRows; ++row) before.push_back(script->RowText(row));
    PullDownMenu(record, menus, kHelp, kDisabled, kHotKeys, exits, {});
    for (int row = 1; row < kScreenRows; ++row)
      EXPECT_EQ(script->RowText(row), before[static_cast<size_t>(row - 1)]) << "row " << row << " not restored";
  }
  uint8_t Char(int row, int col) const { return snapshot->waitingScreen.at(row, col).character; }
  uint8_t Attr(int row, int col) const { return snapshot->waitingScreen.at(row, col).attribute; }
  std::string SnapText(int row, int col, int length) const {
    std::string s;
    for (int c = col; c < col + length; ++c) s.push_back(static_cast<char>(Char(row, c)));
    return s;
  }
  ShotConsole* snapshot = nullptr;
};

// One run of the menu: what the record holds on entry, the scripted input, and what the record and
// the console must show afterwards.
struct MenuCase {
  const char* name;
  std::function<void(ScriptConsole&)> script;
  int entryMenu, entryItem;
  int menu, item, scanCode, character;
  // The sounds expected, in order. With the default errorSound one refused key gives {11}; with
  // errorSound 0 a refusal leaves the list empty.
  std::vector<int> sounds;
  int errorSound = 11;
  bool escIsExitKey = false;
};

TEST_F(PullDownMenuTest, KeyAndMouseSequences) {
  using S = ScriptConsole;
  const uint8_t kF5 = scan::kF5;
  // Clicks are given as column, then row: Click(10, 1) hits the Edit title and Click(10, 4) its
  // second item, Cut. An expected 28, 13 is Enter, and 63, 0 is F5. In the first case Down opens
  // the pull-down at item 1, the next Down steps over the separator at 2 to item 3, and F5 returns
  // there with Print still highlighted although it is disabled.
  const std::vector<MenuCase> cases{
      {"F5 with a pull-down open returns the highlighted item",
       [&](S& s) { s.Key(scan::kDown).Key(scan::kDown).Key(kF5); }, 1, 0, 1, 3, 63, 0, {}},
      {"Esc on the bar is refused", [&](S& s) { s.Type("\x1b").Key(kF5); }, 1, 0, 1, 0, 63, 0, {11}},
      {"Esc on the bar is silent with error sound 0", [&](S& s) { s.Type("\x1b").Key(kF5); },
       1, 0, 1, 0, 63, 0, {}, 0},
      {"Esc as an exit key ends the menu", [&](S& s) { s.Type("\x1b"); }, 1, 0, 1, 0, 1, 27, {}, 11, true},
      {"Esc closes the pull-down, the bar stays",
       [&](S& s) { s.Key(scan::kDown).Type("\x1b").Key(kF5); }, 1, 0, 1, 0, 63, 0, {}},
      {"Enter on the bar opens the pull-down", [&](S& s) { s.Type("\r\r"); }, 1, 0, 1, 1, 28, 13, {}},
      {"Up on item 1 wraps to the last",
       [&](S& s) { s.Key(scan::kDown).Key(scan::kUp).Type("\r"); }, 1, 0, 1, 5, 28, 13, {}},
      {"Down on the last wraps to item 1", [&](S& s) { s.Key(scan::kDown).Type("\r"); }, 1, 5, 1, 1, 28, 13, {}},
      {"Up steps over the separator", [&](S& s) { s.Key(scan::kUp).Type("\r"); }, 1, 3, 1, 1, 28, 13, {}},
      {"entry on a separator highlights item 1", [&](S& s) { s.Type("\r"); }, 1, 2, 1, 1, 28, 13, {}},
      {"entry beyond the last menu means menu 1", [&](S& s) { s.Type("\r\r"); }, 9, 0, 1, 1, 28, 13, {}},
      {"Left wraps from the first title to the last",
       [&](S& s) { s.Key(scan::kLeft).Type("\r\r"); }, 1, 0, 3, 1, 28, 13, {}},
      {"Right with a pull-down open opens the next menu at item 1",
       [&](S& s) { s.Key(scan::kDown).Key(scan::kDown).Key(scan::kRight).Type("\r"); }, 1, 0, 2, 1, 28, 13, {}},
      {"u opens the menu whose hot key is U", [&](S& s) { s.Type("u\r"); }, 1, 0, 3, 1, 28, 13, {}},
      {"Alt+U opens it too", [&](S& s) { s.Alt('u').Type("\r"); }, 1, 0, 3, 1, 28, 13, {}},
      {"an item hot key chooses with its letter", [&](S& s) { s.Type("up"); }, 1, 0, 3, 2, 25, 'P', {}},
      {"Alt with an item hot key chooses too", [&](S& s) { s.Alt('u').Alt('p'); }, 1, 0, 3, 2, 25, 'P', {}},
      {"Enter on a disabled item is refused and stays",
       [&](S& s) { s.Key(scan::kDown).Key(scan::kDown).Type("\r").Key(scan::kDown).Type("\r"); },
       1, 0, 1, 4, 28, 13, {11}},
      {"a disabled item's hot key is refused", [&](S& s) { s.Key(scan::kDown).Type("p\r"); },
       1, 0, 1, 1, 28, 13, {11}},
      {"an unknown key is refused", [&](S& s) { s.Type("z").Key(kF5); }, 1, 0, 1, 0, 63, 0, {11}},
      {"click on a title opens it, click on an item chooses it",
       [&](S& s) { s.Click(10, 1).Click(10, 4); }, 1, 0, 2, 2, 28, 13, {}},
      {"press on a title, release on an item chooses it",
       [&](S& s) { s.Press(10, 1).Release(10, 3); }, 1, 0, 2, 1, 28, 13, {}},
      {"click on a disabled item is refused", [&](S& s) { s.Key(scan::kDown).Click(3, 5).Key(kF5); },
       1, 0, 1, 3, 63, 0, {11}},
      {"click outside takes the highlight off",
       [&](S& s) { s.Key(scan::kDown).Click(60, 15).Type("\r").Key(kF5); }, 1, 0, 1, 0, 63, 0, {11}},
      {"right button cancels", [&](S& s) { s.Key(scan::kDown).Click(40, 12, MouseButton::Right); },
       1, 0, 1, 1, 1, 27, {}},
  };
  for (const MenuCase& c : cases) {
    StartMenu();
    // Set after StartMenu, which puts the record back to menu 1, item 0.
    record.menuNumber = static_cast<int16_t>(c.entryMenu);
    record.itemNumber = static_cast<int16_t>(c.entryItem);
    record.errorSound = static_cast<int16_t>(c.errorSound);
    c.script(*script);
    // A copy for each case, so that an added Esc does not carry over to the next one.
    KeyList exits = kExitKeys;
    if (c.escIsExitKey) exits.push_back("\x1b");
    Run(kMenus, exits);
    // Comparing the four results as one vector makes a failure print them together.
    EXPECT_EQ((std::vector<int>{record.menuNumber, record.itemNumber, record.scanCode, record.character}),
              (std::vector<int>{c.menu, c.item, c.scanCode, c.character}))
        << c.name;
    EXPECT_EQ(script->sounds(), c.sounds) << c.name;
    // Nothing may be left unread: a menu that ended too early would leave input behind, and one
    // that wanted more would have thrown ScriptExhausted.
    EXPECT_EQ(script->Pending(), 0u) << c.name;
    // Cancelling with the right button returns 1, 27, the same pair as Esc used as an exit key.
    // Only rightButton tells the two apart, so it must be set in the first case and clear in the
    // second.
    EXPECT_EQ(record.rightButton != 0, c.scanCode == 1 && c.character == 27 && !c.escIsExitKey) << c.name;
    EXPECT_FALSE(CurrentMouseState().left || CurrentMouseState().right) << c.name;
    EXPECT_FALSE(script->mouseVisible()) << c.name;
  }
}

TEST_F(PullDownMenuTest, HelpLineFollowsTheHighlight) {
  script->Key(scan::kDown).Key(scan::kF5);
  Run();
  // One blank, 11 letters and 68 blanks make 80 columns: the help line is filled to the edge, so
  // no longer text from before can show through.
  EXPECT_EQ(script->RowText(25), (" OPEN A FILE" + std::string(68, ' ')));
  EXPECT_EQ(script->AttributeAt(25, 80), record.helpAttribute);
  // Help row 0 turns the help line off. The second run moves to another menu, yet row 25 must keep
  // the text of the first run.
  record.helpRow = 0;
  const std::string before = script->RowText(25);
  script->Key(scan::kRight).Key(scan::kF5);
  Run();
  EXPECT_EQ(script->RowText(25), before);
}

TEST_F(PullDownMenuTest, DrawsTheBar) {
  // The script is empty, so the menu draws itself and throws at its first wait for input.
  EXPECT_THROW(PullDownMenu(record, kMenus, kHelp, kDisabled, kHotKeys, kExitKeys), ScriptExhausted);
  // Each title has a blank on either side: File takes columns 2-7, Edit 8-13 and Utilities 14-24.
  EXPECT_EQ(SnapText(1, 1, 26), "  File  Edit  Utilities   ");
  EXPECT_EQ(Attr(1, 1), record.barAttribute);
  // The selected title's colour covers its blanks and its hot-key letter too, so the F at column 3
  // has no colour of its own.
  for (int col = 2; col <= 7; ++col) EXPECT_EQ(Attr(1, col), record.barSelectedAttribute) << col;
  EXPECT_EQ(Attr(1, 8), record.barAttribute);
  EXPECT_EQ(Attr(1, 9), record.titleHotKeyAttribute);  // E of Edit
  EXPECT_EQ(Attr(1, 10), record.barAttribute);
  EXPECT_EQ(Attr(1, 80), record.barAttribute);
  EXPECT_EQ(SnapText(25, 1, 11), " FILE MENU ");
  // The pointer is shown while the menu waits; a menu that returns has hidden it, as
  // KeyAndMouseSequences checks.
  EXPECT_TRUE(script->mouseVisible());
}

TEST_F(PullDownMenuTest, TitleTooWideIsNotShownNorAnyAfterIt) {
  // After "Utilities" the next title starts at column 26: 54 letters end at
  // 79 and fit with the column after them, 55 do not.
  for (int length : {54, 55}) {
    StartMenu();
    MenuTexts menus = kMenus;
    menus.push_back({std::string(static_cast<size_t>(length), 'W'), "Wide"});
    // With 55 letters the wide title is dropped and this short one would fit in its place. It must
    // stay hidden all the same, since the bar ends at the first title that does not fit.
    menus.push_back({"X", "Ex"});
    EXPECT_THROW(PullDownMenu(record, menus, kHelp, kDisabled, kHotKeys, kExitKeys), ScriptExhausted);
    const bool shown = length == 54;
    EXPECT_EQ(Char(1, 26), shown ? 'W' : ' ') << length;
    EXPECT_EQ(SnapText(1, 26, 80 - 25).find('X'), std::string::npos) << length;
    // Left from menu 1 wraps to the last shown menu.
    StartMenu();
    script->Key(scan::kLeft).Type("\r\r");
    Run(menus);
    EXPECT_EQ(record.menuNumber, shown ? 4 : 3) << length;
  }
}

TEST_F(PullDownMenuTest, DrawsThePullDown) {
  // A non-zero item opens the pull-down on entry, so no key is needed.
  record.itemNumber = 1;
  EXPECT_THROW(PullDownMenu(record, kMenus, kHelp, kDisabled, kHotKeys, kExitKeys), ScriptExhausted);
  // The four corners of a single-line frame in code page 437. The box is as wide as its longest
  // item plus 4: "Print" gives 5 + 4 = 9, columns 1-9.
  EXPECT_EQ((std::vector<int>{Char(2, 1), Char(2, 9), Char(8, 1), Char(8, 9)}),
            (std::vector<int>{218, 191, 192, 217}));
  EXPECT_EQ(SnapText(3, 2, 7), " Open  ");
  // The separator runs through the frame, with junction characters in place of the side lines.
  EXPECT_EQ((std::vector<int>{Char(4, 1), Char(4, 2), Char(4, 8), Char(4, 9)}),
            (std::vector<int>{195, 196, 196, 180}));
  EXPECT_EQ(SnapText(5, 2, 7), " Print ");
  for (int col = 2; col <= 8; ++col) EXPECT_EQ(Attr(3, col), record.highlightAttribute) << col;
  EXPECT_EQ(Attr(5, 3), record.disabledAttribute);  // disabled: no hot-key colour
  EXPECT_EQ(Attr(6, 3), record.itemHotKeyAttribute);  // S of Save
  EXPECT_EQ(Attr(6, 4), record.interiorAttribute);
  EXPECT_EQ(Attr(2, 1), record.frameAttribute);
  EXPECT_EQ(Attr(9, 10), record.shadowAttribute);  // shadow below and right
  EXPECT_EQ(Attr(3, 11), record.shadowAttribute);
  EXPECT_EQ(SnapText(25, 1, 13), " OPEN A FILE ");
}

TEST_F(PullDownMenuTest, DisabledHighlightAndSeparatorStyles) {
  struct Case { int style; std::vector<int> separator; };
  // Each row gives the left junction, the line and the right junction of the separator. Style 2 is
  // double throughout, 3 has double lines across and single sides, 4 the reverse. Style 0 draws
  // blanks, and 35 is itself used as the character.
  for (const Case& c : std::vector<Case>{{0, {32, 32, 32}}, {2, {204, 205, 185}}, {3, {198, 205, 181}},
                                         {4, {199, 196, 182}}, {35, {35, 35, 35}}}) {
    StartMenu();
    record.frameStyle = static_cast<int16_t>(c.style);
    // Item 3 is disabled but can still hold the highlight, which then has an attribute of its own.
    record.itemNumber = 3;
    EXPECT_THROW(PullDownMenu(record, kMenus, kHelp, kDisabled, kHotKeys, kExitKeys), ScriptExhausted);
    EXPECT_EQ((std::vector<int>{Char(4, 1), Char(4, 5), Char(4, 9)}), c.separator) << "style " << c.style;
    EXPECT_EQ(Attr(5, 5), record.disabledHighlightedAttribute) << "style " << c.style;
  }
}

TEST_F(PullDownMenuTest, PullDownKeepsToTheScreen) {
  // A last title near the right edge: its box is moved left to end at column 80.
  MenuTexts menus{{}, {std::string(70, 'T')}, {"Zed", "Long item text"}};
  record.menuNumber = 2;
  record.itemNumber = 1;
  EXPECT_THROW(PullDownMenu(record, menus, kHelp, kDisabled, kHotKeys, kExitKeys), ScriptExhausted);
  EXPECT_EQ(Char(2, 80), 191);
  // The title's field starts at column 74, which would put the box at 73 and its right edge at 90.
  // Moved left to end at 80, it starts at 80 - 18 + 1 = 63, so the item row inside begins at 64.
  EXPECT_EQ(Char(2, 80 - 18 + 1), 218);  // width 14 + 4
  EXPECT_EQ(SnapText(3, 64, 15), " Long item text");
}

TEST_F(PullDownMenuTest, NoSavedAreaLeavesEverythingAsItWas) {
  std::vector<int16_t> taken;
  // Takes saved areas until -1 says that none is left, so the menu cannot save what it would
  // cover.
  for (int16_t h; (h = SaveWindowArea(record)) != -1;) taken.push_back(h);
  // This key must still be pending afterwards, which shows that the menu gave up without reading
  // input.
  script->Type("\r");
  record.menuNumber = 2;
  const WindowRecord before = record;
  Run();
  EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
  EXPECT_EQ(script->Pending(), 1u);
  // The areas must be given back here, or the fixture's tear-down check would fail.
  for (int16_t h : taken) DiscardWindowArea(h);
}

TEST_F(PullDownMenuTest, NoMenusReturnsAtOnce) {
  script->Type("\r");
  // An empty title ends the table, so neither "orphan" nor the menu "Later" counts. With no menu
  // left the call returns before it reads the Enter.
  Run(MenuTexts{{}, {"", "orphan"}, {"Later"}});
  EXPECT_EQ(script->Pending(), 1u);
}

TEST(HotKeyCodeTest, TableOfCodes) {
  struct Case { char c; int code; };
  // A letter has the same code in either case. The digits run from 2 for '1' to 10 for '9', with
  // '0' after them at 11. A character that has no code, such as the blank, gives 0.
  for (const Case& c : std::vector<Case>{{'A', 30}, {'a', 30}, {'Z', 44}, {'U', 22}, {'0', 11}, {'1', 2},
                                         {'9', 10}, {':', 39}, {';', 39}, {'<', 52}, {'=', 13},
                                         {'>', 51}, {'?', 53}, {'@', 88}, {'-', 0}, {' ', 0}}) {
    EXPECT_EQ(HotKeyCode(static_cast<uint8_t>(c.c)), c.code) << "'" << c.c << "'";
  }
}

}  // namespace
}  // namespace shiptab

// The list widgets on the headless console: PickList layout, keys, tagging,
// the mouse and the scroll bar; SelectionBox layout, keys and the mouse; the
// scroll bar's drawing and mouse work.
#include "ui/lists.h"

#include <gtest/gtest.h>

#include <functional>

#include "terminal/keymap.h"
#include "widget_fixture.h"

namespace shiptab {
namespace {

// Exit keys are given as key texts, so this one matches Esc by its character, 27.
const std::vector<std::string> kEsc = {"\x1b"};

// --- PickList --------------------------------------------------------------

// Fifty 8-character bills in the billing history's box: rows 1-24, columns
// 12-31 give two columns of 22 (44 visible) and a horizontal scroll bar.
class PickListTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Slot 0 is a filler: items count from 1, so an item number is also its index in items and
    // tags.
    items.push_back("");
    for (int i = 1; i <= 50; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "BILL%04d", i);
      items.push_back(name);
    }
    record.top = 1;
    record.left = 12;
    record.bottom = 24;
    record.right = 31;
    record.interiorAttribute = MakeAttribute(4, 0);
    record.itemHotKeyAttribute = MakeAttribute(4, 7);
    record.frameAttribute = MakeAttribute(6, 0);
    record.shadowAttribute = MakeAttribute(8, 0);
    record.itemNumber = 1;
  }
  // The record, items and tags are members passed straight to PickList, so changes it makes to
  // itemNumber, the key fields or the tags stay visible to the test and carry over into the next
  // Run.
  void Run(const std::vector<std::string>& exitKeys = kEsc) {
    PickList(record, items, tags, exitKeys);
  }
  // Runs until the script is used up, to look at the list while it waits.
  void Peek(const std::vector<std::string>& exitKeys = kEsc) {
    // With no exit key in the script, the wait for the next key throws and unwinds out of
    // PickList. The screen must be restored even then, so tests look at the list through the Seen
    // calls, which still give what was showing during the wait.
    EXPECT_THROW(Run(exitKeys), ScriptExhausted);
    EXPECT_TRUE(ScreenRestored());
  }
  // Counts over the console's whole sound log, so a test that runs the list several times has to
  // compare the count before and after.
  int Refusals() const {
    int n = 0;
    for (int s : con->sounds()) n += s == kRefusalSound ? 1 : 0;
    return n;
  }

  std::vector<std::string> items;
  std::vector<int16_t> tags;
  const uint8_t highlight = 79;  // the colour default
};

TEST_F(PickListTest, LaysItemsOutInColumnsWithAScrollBar) {
  Peek();
  // Items run down each column first. Text starts at column 14 and each list column is 8 wide, so
  // item 23, the first of the second column, starts at 14 + 8 = 22.
  EXPECT_EQ(con->SeenText(2, 14, 8), "BILL0001");
  EXPECT_EQ(con->SeenText(23, 14, 8), "BILL0022");
  EXPECT_EQ(con->SeenText(2, 22, 8), "BILL0023");
  EXPECT_EQ(con->SeenText(23, 22, 8), "BILL0044");
  EXPECT_EQ(con->SeenAttribute(2, 14), highlight);
  EXPECT_EQ(con->SeenAttribute(3, 14), MakeAttribute(4, 0));
  // The frame, and the bar on the bottom edge: arrows one in from the corners.
  EXPECT_EQ(con->SeenChar(1, 12), 218);
  EXPECT_EQ(con->SeenChar(24, 13), 27);
  EXPECT_EQ(con->SeenChar(24, 30), 26);
  EXPECT_EQ(con->SeenChar(24, 14), 178);  // thumb at the first track cell
  EXPECT_EQ(con->SeenAttribute(24, 14), MakeAttribute(4, 7));
  EXPECT_EQ(con->SeenChar(24, 15), 176);
  EXPECT_EQ(con->SeenAttribute(24, 15), highlight);
}

TEST_F(PickListTest, EndScrollsByColumnsAndBlanksTheSlotsPastTheLastItem) {
  // Item 50 belongs to the third column, items 45-66, so the view moves by one whole column and
  // starts at item 23. Item 50 is the sixth in its column and lands on row 7; the slots from row 8
  // down must be blanked or they would still show items of the earlier view.
  con->Key(scan::kEnd);
  Peek();
  EXPECT_EQ(con->SeenText(2, 14, 8), "BILL0023");
  EXPECT_EQ(con->SeenText(2, 22, 8), "BILL0045");
  EXPECT_EQ(con->SeenText(7, 22, 8), "BILL0050");
  EXPECT_EQ(con->SeenAttribute(7, 22), highlight);
  EXPECT_EQ(con->SeenText(8, 22, 8), "        ");
  EXPECT_EQ(con->SeenChar(24, 29), 178);  // thumb at the last track cell
}

TEST_F(PickListTest, Keys) {
  // Right and Left move by 22, the rows in a column. A step past an end stops at that end, and
  // wrapping happens only from the end itself: 40 + 22 goes to 50, while 50 with wrap goes to 1.
  // Left at 1 without wrap is ignored silently, unlike Up, which is refused. PgDn first goes to
  // the last visible item, 44, and only from there a page on, to 50; PgUp mirrors it with 23 and
  // then 1.
  struct Case {
    const char* name;
    int start;
    bool wrap;
    std::function<void(ScriptConsole&)> keys;
    int expected;
    int refusals;
  } cases[] = {
      {"down", 1, false, [](ScriptConsole& c) { c.Key(scan::kDown).Key(scan::kDown).Key(scan::kDown); }, 4, 0},
      {"up at the first refused", 1, false, [](ScriptConsole& c) { c.Key(scan::kUp); }, 1, 1},
      {"up at the first wraps", 1, true, [](ScriptConsole& c) { c.Key(scan::kUp); }, 50, 0},
      {"down at the last refused", 50, false, [](ScriptConsole& c) { c.Key(scan::kDown); }, 50, 1},
      {"down at the last wraps", 50, true, [](ScriptConsole& c) { c.Key(scan::kDown); }, 1, 0},
      {"right by a column", 1, false, [](ScriptConsole& c) { c.Key(scan::kRight); }, 23, 0},
      {"right stops at the last", 1, false,
       [](ScriptConsole& c) { c.Key(scan::kRight).Key(scan::kRight).Key(scan::kRight); }, 50, 0},
      {"right at the last wraps", 50, true, [](ScriptConsole& c) { c.Key(scan::kRight); }, 1, 0},
      {"right before the last stops there", 40, true, [](ScriptConsole& c) { c.Key(scan::kRight); }, 50, 0},
      {"left by a column", 30, false, [](ScriptConsole& c) { c.Key(scan::kLeft); }, 8, 0},
      {"left stops at 1", 3, true, [](ScriptConsole& c) { c.Key(scan::kLeft); }, 1, 0},
      {"left at 1 wraps", 1, true, [](ScriptConsole& c) { c.Key(scan::kLeft); }, 50, 0},
      {"left at 1 without wrap", 1, false, [](ScriptConsole& c) { c.Key(scan::kLeft); }, 1, 0},
      {"home", 30, false, [](ScriptConsole& c) { c.Key(scan::kHome); }, 1, 0},
      {"end", 1, false, [](ScriptConsole& c) { c.Key(scan::kEnd); }, 50, 0},
      {"pgdn to the last visible", 1, false, [](ScriptConsole& c) { c.Key(scan::kPgDn); }, 44, 0},
      {"pgdn then a page on", 1, false,
       [](ScriptConsole& c) { c.Key(scan::kPgDn).Key(scan::kPgDn); }, 50, 0},
      {"pgup to the first visible", 50, false, [](ScriptConsole& c) { c.Key(scan::kPgUp); }, 23, 0},
      {"pgup then a page back", 50, false,
       [](ScriptConsole& c) { c.Key(scan::kPgUp).Key(scan::kPgUp); }, 1, 0},
      {"start clamped up", 0, false, [](ScriptConsole&) {}, 1, 0},
      {"start clamped down", 99, false, [](ScriptConsole&) {}, 50, 0},
      {"other keys refused", 5, false,
       [](ScriptConsole& c) { c.Type("q ").Key(scan::kF1); }, 5, 3},
  };
  // The cases share one record and one console, so whatever a case depends on is set again on each
  // pass, and refusals are counted as a difference.
  for (const Case& c : cases) {
    const int before = Refusals();
    record.itemNumber = static_cast<int16_t>(c.start);
    record.wrapFlag = c.wrap ? 1 : 0;
    // Zero turns the refusal sound on; with the record's default value refusals are silent and
    // could not be counted.
    record.errorSound = 0;
    c.keys(*con);
    con->Key(scan::kEsc, 27);
    Run({"\x1b"});
    EXPECT_EQ(record.itemNumber, c.expected) << c.name;
    EXPECT_EQ(Refusals() - before, c.refusals) << c.name;
    EXPECT_EQ(record.scanCode, scan::kEsc) << c.name;
    EXPECT_EQ(record.character, 27) << c.name;
    // Nothing left in the script shows that the list ran up to the Esc and did not end on an
    // earlier key.
    EXPECT_EQ(con->Pending(), 0u) << c.name;
    EXPECT_TRUE(ScreenRestored()) << c.name;
  }
}

TEST_F(PickListTest, EnterEndsAnUntaggedList) {
  con->Key(scan::kDown).Type("\r");
  // Without tagging, Enter ends the list even when no exit keys are given.
  Run({});
  EXPECT_EQ(record.itemNumber, 2);
  EXPECT_EQ(record.scanCode, scan::kEnter);
}

TEST_F(PickListTest, RefusalIsSilentWithTheDefaultErrorSound) {
  // Up on the first item and the letter are both refused, but errorSound is left at its default
  // here.
  con->Key(scan::kUp).Type("q").Key(scan::kEsc, 27);
  Run();
  EXPECT_TRUE(con->sounds().empty());
}

TEST_F(PickListTest, SpaceTagsAndTheTagsComeBack) {
  // Tagging is on only when tags has exactly as many entries as items, the filler included.
  tags.assign(items.size(), 0);
  // Tags item 1, moves to 3 and tags it, then moves to 4 and presses Space twice, which tags and
  // untags it. Space does not move the current item, so the list ends on 4.
  con->Type(" ").Key(scan::kDown).Key(scan::kDown).Type(" ").Key(scan::kDown).Type("  \r");
  // Enter has to be listed here, because with tagging on it is not an exit key by itself.
  Run({"\r", "\x1b"});
  EXPECT_EQ(tags[1], -1);
  EXPECT_EQ(tags[2], 0);
  EXPECT_EQ(tags[3], -1);
  EXPECT_EQ(tags[4], 0);
  EXPECT_EQ(record.itemNumber, 4);
  EXPECT_EQ(record.character, 13);
}

TEST_F(PickListTest, TaggedItemsAreShownInTheirColours) {
  tags.assign(items.size(), 0);
  tags[3] = -1;
  con->Type(" ");
  Peek();
  // The tag adds bit 7 to the highlight: 79 | 128 = 207.
  EXPECT_EQ(con->SeenAttribute(2, 14), highlight | 128);  // current and tagged: blinking
  EXPECT_EQ(con->SeenAttribute(4, 14), MakeAttribute(4, 7));
  EXPECT_EQ(con->SeenAttribute(3, 14), MakeAttribute(4, 0));
}

TEST_F(PickListTest, WithTaggingEnterEndsOnlyWhenListed) {
  tags.assign(items.size(), 0);
  record.errorSound = 0;
  // The unlisted Enter is refused with one sound and the list goes on until Esc.
  con->Type("\r").Key(scan::kEsc, 27);
  Run({"\x1b"});
  EXPECT_EQ(record.character, 27);
  EXPECT_EQ(Refusals(), 1);
}

TEST_F(PickListTest, TagsOfAnotherSizeTurnTaggingOff) {
  // Ten entries against 51 items switch tagging off, so Space is refused, Enter ends the list
  // again, and the vector must come back untouched.
  tags.assign(10, 0);
  record.errorSound = 0;
  con->Type(" \r");
  Run({});
  EXPECT_EQ(Refusals(), 1);
  EXPECT_EQ(tags, std::vector<int16_t>(10, 0));
  EXPECT_EQ(record.character, 13);
}

TEST_F(PickListTest, ItemsEndAtTheFirstEmptyOneOrTheEndOfTheTable) {
  // The first empty string after the filler ends the list, so End stops at 2 and HIDDEN cannot be
  // reached.
  items = {"", "ONE", "TWO", "", "HIDDEN"};
  con->Key(scan::kEnd).Type("\r");
  Run();
  EXPECT_EQ(record.itemNumber, 2);
  items = {"", "ONE", "TWO", "THREE"};  // no empty terminator
  // Down on the last item is tried as well, to show that the end of the vector is a hard stop when
  // no empty string closes the list.
  con->Key(scan::kEnd).Key(scan::kDown).Type("\r");
  Run();
  EXPECT_EQ(record.itemNumber, 3);
}

TEST_F(PickListTest, AnEmptyListShowsNone) {
  items = {""};
  con->Type("\r");
  EXPECT_NO_THROW(Run());
  EXPECT_EQ(record.itemNumber, 1);
  // The None line is only drawn; it must not be written into the caller's items.
  EXPECT_EQ(items, std::vector<std::string>{""});
  // Even the filler may be absent.
  items.clear();
  Peek();
  EXPECT_EQ(con->SeenText(2, 14, 16), " None           ");
}

TEST_F(PickListTest, ClickingAnItemChoosesIt) {
  con->Click(22, 3);  // column 2, row 2 of it: item 24
  Run();
  EXPECT_EQ(record.itemNumber, 24);
  // A click that chooses is reported as Enter, so a caller need not tell mouse from keyboard.
  EXPECT_EQ(record.scanCode, scan::kEnter);
  EXPECT_EQ(record.character, 13);
}

TEST_F(PickListTest, ClickingWithTaggingTogglesOnce) {
  tags.assign(items.size(), 0);
  // With tagging on, a click toggles the item under it and makes it current without ending the
  // list. Item 24 is clicked once and stays tagged; item 1 is clicked twice and ends untagged. A
  // press and its release must count as one toggle.
  con->Click(22, 3).Click(14, 2).Click(14, 2).Key(scan::kEsc, 27);
  Run();
  EXPECT_EQ(tags[24], -1);
  EXPECT_EQ(tags[1], 0);
  EXPECT_EQ(record.itemNumber, 1);
}

TEST_F(PickListTest, ClicksOutsideEndTheListOnlyWithTheFlag) {
  // Without the flag the click is ignored, and the Esc after it ends the list.
  con->Click(50, 10).Key(scan::kEsc, 27);
  Run();
  EXPECT_EQ(record.scanCode, scan::kEsc);
  record.clickOutsideFlag = 1;
  con->Click(50, 10);
  Run();
  // The click itself is handed back, with the column in scanCode and the row in character, so the
  // caller can act on the place that was clicked.
  EXPECT_EQ(record.leftButton, 1);
  EXPECT_EQ(record.scanCode, 50);
  EXPECT_EQ(record.character, 10);
  EXPECT_EQ(con->Pending(), 0u);
}

TEST_F(PickListTest, RightButtonCancelsUnlessTheCancelCodesAreZero) {
  // The right button ends the list wherever it is pressed. The record then holds the cancel codes,
  // by default 1 and 27 as for Esc, and itemNumber still tells where the list stood.
  con->Key(scan::kDown).Click(1, 1, MouseButton::Right);
  Run();
  EXPECT_EQ(record.scanCode, 1);
  EXPECT_EQ(record.character, 27);
  EXPECT_EQ(record.itemNumber, 2);
  // With both codes zero the right click does nothing, and the list runs on to F1, which is listed
  // by its two-character text.
  record.cancelScanCode = 0;
  record.cancelCharacter = 0;
  con->Click(1, 1, MouseButton::Right).Key(scan::kF1);
  Run({std::string{'\0', static_cast<char>(scan::kF1)}});
  EXPECT_EQ(record.scanCode, scan::kF1);
}

TEST_F(PickListTest, ScrollBarClicksMoveTheCurrentItem) {
  // The arrow steps by a single item, not by a column, although the bar is horizontal.
  con->Click(30, 24).Key(scan::kEsc, 27);  // the right arrow
  Run();
  EXPECT_EQ(record.itemNumber, 2);
  EXPECT_EQ(record.scrollDirection, 1);
  con->Click(29, 24).Key(scan::kEsc, 27);  // the last track cell
  Run();
  EXPECT_EQ(record.itemNumber, 50);
}

TEST_F(PickListTest, OneColumnGetsAVerticalBar) {
  // With one column the bar moves to the right edge and becomes vertical, its arrows on the first
  // and last item rows.
  record.left = 30;
  record.right = 41;  // room for one 8-character column
  record.top = 5;
  record.bottom = 10;  // 4 rows
  Peek();
  EXPECT_EQ(con->SeenText(6, 32, 8), "BILL0001");
  EXPECT_EQ(con->SeenText(9, 32, 8), "BILL0004");
  EXPECT_EQ(con->SeenChar(6, 41), 24);
  EXPECT_EQ(con->SeenChar(9, 41), 25);
  // Down past the bottom scrolls by one item.
  for (int i = 0; i < 4; ++i) con->Key(scan::kDown);
  Peek();
  EXPECT_EQ(con->SeenText(6, 32, 8), "BILL0002");
  EXPECT_EQ(con->SeenText(9, 32, 8), "BILL0005");
}

// --- ScrollBar -------------------------------------------------------------

class ScrollBarTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    record.top = 5;
    record.left = 10;
    // The bar keeps clear of the corners at 5 and 15: the arrows take rows 6 and 14, and the track
    // is what lies between them.
    record.bottom = 15;  // track rows 7-13, 7 cells
    record.right = 30;
  }
  // Takes the scripted press and lets the bar work it.
  int16_t Work(int total, int16_t current) {
    std::string key;
    WaitKeyOrMouse(record, key);
    ScrollBar(record, scroll_edge::kRight, total, current);
    return current;
  }
};

TEST_F(ScrollBarTest, ThumbSitsAtTheProportionalCell) {
  // The thumb's cell is the position divided by total / cells, rounded and held within the track.
  // For 30 of 70 on 7 cells that is 30 / 10 = 3, row 9; for 2 of 3 it is 2 / 0.43 = 4.67, so cell
  // 5, row 11. Position 0 and a zero total both give the first cell, 100 is held at the last, and
  // -70 lands where 70 does.
  struct Case {
    int total, current, thumbRow;
  } cases[] = {{70, 30, 9}, {70, 0, 7}, {70, 100, 13}, {70, -70, 13}, {3, 2, 11}, {0, 0, 7}};
  for (const Case& c : cases) {
    int16_t current = static_cast<int16_t>(c.current);
    // No button is set in the record, so this call only draws.
    ScrollBar(record, scroll_edge::kRight, c.total, current);
    EXPECT_EQ(con->TextAt(6, 30, 1), "\x18");
    EXPECT_EQ(con->TextAt(14, 30, 1), "\x19");
    for (int row = 7; row <= 13; ++row)
      EXPECT_EQ(con->TextAt(row, 30, 1)[0], static_cast<char>(row == c.thumbRow ? 178 : 176))
          << c.total << "/" << c.current << " row " << row;
    EXPECT_EQ(current, c.current) << "drawing leaves the position alone";
  }
}

TEST_F(ScrollBarTest, HorizontalBarOnTheTopEdge) {
  // Here the arrows stand at columns 11 and 29 and the track is columns 12-28, 17 cells. The
  // position works out at 1.7, so the thumb takes the second cell, column 13.
  int16_t current = 1;
  ScrollBar(record, scroll_edge::kTop, 10, current);
  EXPECT_EQ(con->TextAt(5, 11, 1), "\x1b");
  EXPECT_EQ(con->TextAt(5, 29, 1), "\x1a");
  EXPECT_EQ(static_cast<uint8_t>(con->TextAt(5, 13, 1)[0]), 178);  // round(1 / (10 / 17))
}

TEST_F(ScrollBarTest, ABarShorterThanTwoCellsIsNotDrawn) {
  // Only row 6 is left between the corners, so the two arrows would fall on the same cell. The
  // background character must stay there.
  record.bottom = 7;
  int16_t current = 1;
  ScrollBar(record, scroll_edge::kRight, 10, current);
  EXPECT_EQ(con->TextAt(6, 30, 1), "x");
}

TEST_F(ScrollBarTest, TrackClicksSetThePosition) {
  // Each cell of the track stands for 70 / 7 = 10 positions, so row 10, the fourth cell, gives 40.
  // The first cell gives 1 rather than 10, so that both ends of the range can be reached with a
  // click.
  struct Case {
    int row, expected;
  } cases[] = {{7, 1}, {13, 70}, {10, 40}, {8, 20}};
  for (const Case& c : cases) {
    con->Click(30, c.row);
    EXPECT_EQ(Work(70, 35), c.expected) << "row " << c.row;
  }
}

TEST_F(ScrollBarTest, ArrowsStepAndRepeatWhileHeld) {
  con->Click(30, 14);
  EXPECT_EQ(Work(70, 5), 6);
  EXPECT_EQ(record.scrollDirection, 1);
  con->Click(30, 6);
  EXPECT_EQ(Work(70, 1), 1);  // stays within 1..total
  // The direction is reported even when the position could not move.
  EXPECT_EQ(record.scrollDirection, -1);
  // Held: keys typed meanwhile are dropped, and each read repeats the step.
  const int paused = con->pausedMilliseconds();
  // The press steps to 6, and the reads of 'a' and 'b' while the button is down step to 7 and 8.
  // The release stops the repeat without a step of its own.
  con->Press(30, 14).Type("ab").Release(30, 14);
  EXPECT_EQ(Work(70, 5), 8);
  EXPECT_EQ(con->pausedMilliseconds() - paused, 60);
}

// --- SelectionBox ----------------------------------------------------------

class SelectionBoxTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    record.paintAttribute = MakeAttribute(4, 7);
    record.titleBoxFrameAttribute = MakeAttribute(4, 7);
    record.titleBoxFrameStyle = 2;
    record.titleLinesAttribute = MakeAttribute(0, 7);
  }
  void Run() { SelectionBox(record, titles, items, result); }

  // Titles count from 1 as the items do, with a filler in slot 0.
  std::vector<std::string> titles = {"", "CHOOSE AN INDEX", "Use the arrows", "", ""};
  std::vector<std::string> items = {"", "REFERENCE", "CONSIGNEE", "ZIP CODE", "ZONE", "DATE"};
  // Lies outside the five items, so a result that was left alone can be told from a choice.
  int16_t result = 9;
};

TEST_F(SelectionBoxTest, LaysOutTheTitleBoxAndTheList) {
  EXPECT_THROW(Run(), ScriptExhausted);
  EXPECT_TRUE(ScreenRestored());
  // Title box rows 1-14, columns 29-49, double frame.
  EXPECT_EQ(con->SeenChar(1, 29), 201);
  EXPECT_EQ(con->SeenChar(14, 49), 188);
  EXPECT_EQ(con->SeenAttribute(1, 29), MakeAttribute(4, 7));
  EXPECT_EQ(con->SeenText(2, 31, 15), "CHOOSE AN INDEX");
  EXPECT_EQ(con->SeenAttribute(2, 31), MakeAttribute(4, 7));
  EXPECT_EQ(con->SeenText(3, 31, 14), "Use the arrows");
  // The first title line is set off from the ones after it by its colour.
  EXPECT_EQ(con->SeenAttribute(3, 31), MakeAttribute(0, 7));
  // List box rows 6-12, columns 33-46, items from row 7 column 35.
  EXPECT_EQ(con->SeenChar(6, 33), 218);
  EXPECT_EQ(con->SeenText(7, 35, 9), "REFERENCE");
  EXPECT_EQ(con->SeenAttribute(7, 35), record.highlightAttribute);
  EXPECT_EQ(con->SeenText(11, 35, 4), "DATE");
  EXPECT_EQ(con->SeenAttribute(11, 35), record.interiorAttribute);
  // All five items fit on rows 7-11, yet the scroll arrows are still drawn on the right edge.
  EXPECT_EQ(con->SeenChar(7, 46), 24);
  EXPECT_EQ(con->SeenChar(11, 46), 25);
}

TEST_F(SelectionBoxTest, Keys) {
  // The box opens on item 1 and does not wrap: nine Downs stop at 5, and running into an end makes
  // no beep. PgDn moves by one less than the five visible rows, 1 + 4 = 5, and PgUp goes back the
  // same way. Keys it does not know, Space among them, each beep once. Esc leaves result at 9
  // although the current item had moved.
  struct Case {
    const char* name;
    std::function<void(ScriptConsole&)> keys;
    int result;
    int beeps;
  } cases[] = {
      {"down twice", [](ScriptConsole& c) { c.Key(scan::kDown).Key(scan::kDown).Type("\r"); }, 3, 0},
      {"esc keeps the result", [](ScriptConsole& c) { c.Key(scan::kDown).Key(scan::kEsc, 27); }, 9, 0},
      {"end", [](ScriptConsole& c) { c.Key(scan::kEnd).Type("\r"); }, 5, 0},
      {"down stops at the last", [](ScriptConsole& c) {
         for (int i = 0; i < 9; ++i) c.Key(scan::kDown);
         c.Type("\r");
       }, 5, 0},
      {"up stops at 1", [](ScriptConsole& c) { c.Key(scan::kUp).Type("\r"); }, 1, 0},
      {"pgdn by visible rows - 1", [](ScriptConsole& c) { c.Key(scan::kPgDn).Type("\r"); }, 5, 0},
      {"pgup", [](ScriptConsole& c) { c.Key(scan::kEnd).Key(scan::kPgUp).Type("\r"); }, 1, 0},
      {"home", [](ScriptConsole& c) { c.Key(scan::kEnd).Key(scan::kHome).Type("\r"); }, 1, 0},
      {"other keys beep", [](ScriptConsole& c) { c.Type("x ").Key(scan::kF1).Type("\r"); }, 1, 3},
  };
  for (const Case& c : cases) {
    const int before = con->beeps();
    // A choice made by the previous case would otherwise hide a case that sets nothing.
    result = 9;
    c.keys(*con);
    Run();
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(con->beeps() - before, c.beeps) << c.name;
    EXPECT_TRUE(ScreenRestored()) << c.name;
    EXPECT_EQ(con->Pending(), 0u) << c.name;
  }
}

TEST_F(SelectionBoxTest, ResetsTheRecordOnReturn) {
  // Goes in with bounds that differ from the full screen, so that the reset can be seen.
  record.top = 3;
  record.right = 40;
  con->Key(scan::kEsc, 27);
  Run();
  // The bounds come back as the full screen and the colours as 0, so a caller has to set them
  // again before the next box. The key that ended the box is kept.
  EXPECT_EQ(record.top, 1);
  EXPECT_EQ(record.left, 1);
  EXPECT_EQ(record.bottom, 25);
  EXPECT_EQ(record.right, 80);
  EXPECT_EQ(record.paintAttribute, 0);
  EXPECT_EQ(record.titleBoxFrameAttribute, 0);
  EXPECT_EQ(record.scanCode, scan::kEsc);
}

TEST_F(SelectionBoxTest, MouseMakesCurrentThenChooses) {
  // Row 10 is item 4, as the items start on row 7. The first click only makes it current; a click
  // on the item that is already current chooses it and is reported as Enter.
  con->Click(36, 10).Click(36, 10);  // ZONE, twice
  Run();
  EXPECT_EQ(result, 4);
  EXPECT_EQ(record.scanCode, scan::kEnter);
  // The right click lies on an item but neither selects nor chooses it.
  con->Click(60, 20).Click(36, 8, MouseButton::Right);  // outside: nothing; right: Esc
  result = 9;
  Run();
  EXPECT_EQ(result, 9);
  EXPECT_EQ(record.character, 27);
}

TEST_F(SelectionBoxTest, LongListsScroll) {
  items = {""};
  // The added zero keeps each name at six characters.
  for (int i = 1; i <= 30; ++i) items.push_back("ITEM" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  con->Key(scan::kEnd);
  EXPECT_THROW(Run(), ScriptExhausted);
  // The list box ends on row 24: rows 7-23 show 17 items, the last of them current.
  EXPECT_EQ(con->SeenText(7, 37, 6), "ITEM14");
  EXPECT_EQ(con->SeenText(23, 37, 6), "ITEM30");
  EXPECT_EQ(con->SeenAttribute(23, 37), record.highlightAttribute);
  // From 30, PgUp moves back 17 - 1 = 16 items, to 14, which is also the first one in view.
  con->Key(scan::kEnd).Key(scan::kPgUp).Type("\r");
  Run();
  EXPECT_EQ(result, 14);
}

TEST_F(SelectionBoxTest, EnterOnAnEmptyListLeavesTheResult) {
  items = {""};
  // Enter still closes the box, but there is no item to report.
  con->Type("\r");
  Run();
  EXPECT_EQ(result, 9);
}

}  // namespace
}  // namespace shiptab

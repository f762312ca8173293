// Attributes, record defaults, frames, shadows, saved areas and clipped
// writes of the toolkit, read back from the script console's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit_fixture.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

// Calls the drawing primitives directly and compares the script console's cells with values worked
// out from their positions. ScreenTest first fills the screen with a pattern that can be computed
// again for any cell, so a test can prove both what a call changed and what it left alone. Boxes
// are copies of the fixture's record, so they start from its defaults and a change to one doesn't
// reach the next. A test that takes saved areas must give them back, because the fixture's
// TearDown expects the lowest handle to be free.
TEST(MakeAttributeTest, CombinesForegroundBackgroundAndBlink) {
  struct Case { int fg, bg, expected; };
  // The low four bits of the foreground are kept, the background counts 16 times with only its low
  // three bits, and a foreground of 16 or more adds 128 for blinking. So (20, 1) gives 4 + 16 +
  // 128 = 148, and (0, 15) gives 7 * 16 = 112.
  for (const Case& c : std::vector<Case>{{7, 4, 71}, {4, 7, 116}, {8, 0, 8}, {20, 1, 148},
                                         {15, 7, 127}, {31, 7, 255}, {0, 15, 112}}) {
    EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.expected) << "MakeAttribute(" << c.fg << ", " << c.bg << ")";
  }
}

TEST(InitWindowRecordTest, NoConsoleThrowsConsoleUnavailable) {
  // This test has no fixture, so it takes away the active console itself before it asks for the
  // defaults.
  SetActiveConsole(nullptr);
  WindowRecord record;
  EXPECT_THROW(InitWindowRecord(record), ConsoleUnavailable);
}

using InitTest = ToolkitTest;

TEST_F(InitTest, ColourAndMonochromeSets) {
  struct Expected {
    bool colour;
    int16_t segment, display, normalStart, normalEnd, insertStart, insertEnd;
    std::vector<int16_t> attributes;  // frame, shadow, interior, highlight, item hot key,
                                      // disabled, disabled highlighted, bar, bar selected,
                                      // title hot key, help
  };
  // The attributes are sums as in MakeAttribute: the colour frame 52 is foreground 4 on background
  // 3, and the monochrome highlight 112 is foreground 0 on background 7.
  const std::vector<Expected> cases{
      {true, kColourVideoSegment, 0, 6, 7, 4, 7, {52, 8, 48, 79, 49, 56, 71, 48, 79, 52, 48}},
      {false, kMonochromeVideoSegment, 2, 12, 13, 5, 13, {7, 8, 7, 112, 15, 7, 112, 7, 112, 15, 7}},
  };
  for (const Expected& e : cases) {
    // Replaces the console from SetUp and initialises the record again. It has no mouse, which is
    // why mousePresent must be 0 here and 1 in the next test.
    Install(e.colour, false);
    const WindowRecord& r = record;
    const std::string name = e.colour ? "colour" : "monochrome";
    EXPECT_EQ(r.videoSegment, e.segment) << name;
    EXPECT_EQ(r.displayType, e.display) << name;
    EXPECT_EQ(r.mousePresent, 0) << name;
    EXPECT_EQ((std::vector<int16_t>{r.normalCursorStart, r.normalCursorEnd, r.insertCursorStart,
                                    r.insertCursorEnd}),
              (std::vector<int16_t>{e.normalStart, e.normalEnd, e.insertStart, e.insertEnd}))
        << name;
    EXPECT_EQ((std::vector<int16_t>{r.frameAttribute, r.shadowAttribute, r.interiorAttribute,
                                    r.highlightAttribute, r.itemHotKeyAttribute,
                                    r.disabledAttribute, r.disabledHighlightedAttribute,
                                    r.barAttribute, r.barSelectedAttribute,
                                    r.titleHotKeyAttribute, r.helpAttribute}),
              e.attributes)
        << name;
  }
}

TEST_F(InitTest, LayoutAndBehaviourDefaults) {
  const WindowRecord& r = record;
  EXPECT_EQ(r.mousePresent, 1);
  EXPECT_EQ((std::vector<int>{r.top, r.left, r.bottom, r.right}), (std::vector<int>{1, 1, 25, 80}));
  EXPECT_EQ((std::vector<int>{r.screenRows, r.screenColumns}), (std::vector<int>{25, 80}));
  // The character and the scan code of Esc.
  EXPECT_EQ((std::vector<int>{r.cancelCharacter, r.cancelScanCode}), (std::vector<int>{27, 1}));
  EXPECT_EQ(r.frameStyle, 1);
  EXPECT_EQ(r.shadowPosition, 0);
  EXPECT_EQ((std::vector<int>{r.shadowWidth, r.shadowHeight}), (std::vector<int>{2, 1}));
  EXPECT_EQ(r.helpRow, 25);
  EXPECT_EQ(r.numberFillCharacter, 176);
  EXPECT_EQ(r.errorSound, 11);
  EXPECT_EQ(r.menuMode, 0);
  EXPECT_EQ(r.wrapFlag, 0);
  EXPECT_EQ(r.clickOutsideFlag, 0);
  // Handles start at 1, so -1 can stand for no area held.
  EXPECT_EQ(r.savedArea, -1);
}

class ScreenTest : public ToolkitTest {
 protected:
  // Fills the screen with a pattern: character 'a' + (row + column) % 26, attribute row.
  void FillPattern() {
    // The attribute is the row number, so a cell copied to a wrong row shows even where the
    // letters happen to agree.
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col)
        script->screen().at(row, col) =
            Cell{static_cast<uint8_t>('a' + (row + col) % 26), static_cast<uint8_t>(row)};
  }
  // Must use the same formula as FillPattern, or untouched cells would seem changed. Row 7, column
  // 15 gives 'a' + 22, which is 'w', with attribute 7.
  Cell Pattern(int row, int col) const {
    return Cell{static_cast<uint8_t>('a' + (row + col) % 26), static_cast<uint8_t>(row)};
  }
  uint8_t Char(int row, int col) const { return script->screen().at(row, col).character; }
  // All four edges belong to the box and count from 1: Box(5, 10, 9, 20) is 5 rows by 11 columns,
  // frame included.
  WindowRecord Box(int top, int left, int bottom, int right) {
    WindowRecord w = record;
    w.top = static_cast<int16_t>(top), w.left = static_cast<int16_t>(left);
    w.bottom = static_cast<int16_t>(bottom), w.right = static_cast<int16_t>(right);
    return w;
  }
};

TEST_F(ScreenTest, FrameStylesDrawTheirCorners) {
  struct Case { int style; std::vector<uint8_t> chars; };  // TL TR BL BR top left bottom right
  const std::vector<Case> cases{
      {0, {32, 32, 32, 32, 32, 32, 32, 32}},
      {1, {218, 191, 192, 217, 196, 179, 196, 179}},
      {2, {201, 187, 200, 188, 205, 186, 205, 186}},
      {3, {213, 184, 212, 190, 205, 179, 205, 179}},
      {4, {214, 183, 211, 189, 196, 186, 196, 186}},
      {5, {219, 219, 219, 219, 223, 221, 220, 222}},
      {6, {220, 220, 223, 223, 220, 221, 223, 222}},
      {7, {219, 219, 219, 219, 223, 219, 220, 219}},
      {42, {42, 42, 42, 42, 42, 42, 42, 42}},
  };
  for (const Case& c : cases) {
    // Filling again wipes out the box of the case before, so the checks outside the box start from
    // a known screen.
    FillPattern();
    WindowRecord w = Box(5, 10, 9, 20);
    w.frameStyle = static_cast<int16_t>(c.style);
    w.frameAttribute = 0x1E;
    w.interiorAttribute = 0x70;
    // Attribute 0 turns the shadow off. With the default size of 2 columns by 1 row it would
    // otherwise reach row 10, column 22, which is checked below.
    w.shadowAttribute = 0;
    DrawWindow(w);
    // The corners come first, then one cell from the middle of each side, in the order given in
    // Case. Style 42 is none of the built-in ones and serves as the character for the whole frame.
    EXPECT_EQ((std::vector<uint8_t>{Char(5, 10), Char(5, 20), Char(9, 10), Char(9, 20),
                                    Char(5, 15), Char(7, 10), Char(9, 15), Char(7, 20)}),
              c.chars)
        << "frame style " << c.style;
    EXPECT_EQ(script->AttributeAt(5, 10), 0x1E) << "frame style " << c.style;
    EXPECT_EQ(script->screen().at(7, 15), (Cell{' ', 0x70})) << "interior, style " << c.style;
    EXPECT_EQ(script->screen().at(4, 10), Pattern(4, 10)) << "outside, style " << c.style;
    EXPECT_EQ(script->screen().at(10, 22), Pattern(10, 22)) << "no shadow, style " << c.style;
  }
}

TEST_F(ScreenTest, InteriorAttributeZeroKeepsTheInterior) {
  FillPattern();
  WindowRecord w = Box(5, 10, 9, 20);
  // With 0 the inside is neither blanked nor coloured, though the frame is still drawn in the
  // default style 1.
  w.interiorAttribute = 0;
  DrawWindow(w);
  EXPECT_EQ(script->screen().at(7, 15), Pattern(7, 15));
  EXPECT_EQ(Char(5, 10), 218);
}

// Each shadow position: cells that must carry the shadow attribute with
// their characters kept, and cells beside the box that must stay untouched.
TEST_F(ScreenTest, ShadowOnEachSide) {
  struct Case {
    // The shadow falls below right for 0, below left for 1, above right for 2 and above left for
    // 3.
    int position;
    std::vector<std::pair<int, int>> shaded, untouched;
  };
  // Box rows 10-14, columns 30-40; shadow 2 columns by 1 row.
  const std::vector<Case> cases{
      {0, {{11, 41}, {11, 42}, {15, 42}, {15, 32}, {15, 40}}, {{10, 41}, {15, 31}, {15, 43}, {9, 35}, {12, 29}}},
      {1, {{11, 29}, {11, 28}, {15, 28}, {15, 38}, {15, 30}}, {{10, 29}, {15, 39}, {15, 27}, {9, 35}, {12, 41}}},
      {2, {{9, 41}, {9, 42}, {13, 42}, {9, 32}}, {{14, 41}, {9, 31}, {15, 35}, {12, 29}}},
      {3, {{9, 29}, {9, 28}, {13, 28}, {9, 38}}, {{14, 29}, {9, 39}, {15, 35}, {12, 41}}},
  };
  // For position 0 the shadow is the box moved 2 columns right and 1 row down, seen only where it
  // sticks out: columns 41-42 on rows 11-15, and row 15 from column 32 on. That is why row 10,
  // column 41 and row 15, column 31 stay as they were.
  for (const Case& c : cases) {
    FillPattern();
    WindowRecord w = Box(10, 30, 14, 40);
    w.shadowAttribute = 8;
    w.shadowPosition = static_cast<int16_t>(c.position);
    DrawWindow(w);
    for (auto [row, col] : c.shaded) {
      EXPECT_EQ(script->screen().at(row, col), (Cell{Pattern(row, col).character, 8}))
          << "position " << c.position << " cell " << row << "," << col;
    }
    for (auto [row, col] : c.untouched) {
      EXPECT_EQ(script->screen().at(row, col), Pattern(row, col))
          << "position " << c.position << " cell " << row << "," << col;
    }
  }
}

TEST_F(ScreenTest, ShadowOffTheScreenIsClipped) {
  FillPattern();
  WindowRecord w = Box(20, 70, 25, 80);
  DrawWindow(w);  // shadow entirely below and right of the screen
  EXPECT_EQ(Char(25, 80), 217);
  // In the opposite corner, position 3 puts the shadow on row 0 and on columns -1 and 0, all of
  // them off the screen.
  WindowRecord top = Box(1, 1, 3, 10);
  top.shadowPosition = 3;
  DrawWindow(top);
  EXPECT_EQ(Char(1, 1), 218);
}

TEST_F(ScreenTest, SaveAndRestoreCoverBoxAndShadow) {
  FillPattern();
  WindowRecord w = Box(10, 30, 14, 40);
  // Set before the save, since the saved area has to include the side where the shadow will fall,
  // here columns 28-29 and row 15.
  w.shadowPosition = 1;
  // The save comes before the drawing, and the handle goes into the record because
  // RestoreWindowArea looks for it there.
  w.savedArea = SaveWindowArea(w);
  ASSERT_GE(w.savedArea, 1);
  DrawWindow(w);
  WriteText("XXXX", 12, 32, 0x4F);
  RestoreWindowArea(w);
  // Restoring also releases the slot and resets the handle, so the second call below finds nothing
  // to do.
  EXPECT_EQ(w.savedArea, -1);
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenColumns; ++col)
      ASSERT_EQ(script->screen().at(row, col), Pattern(row, col)) << row << "," << col;
  RestoreWindowArea(w);  // released: nothing happens
}

TEST_F(ScreenTest, SavedAreasRunOutAndComeBack) {
  std::vector<int16_t> handles;
  for (int i = 0; i < kSavedAreaSlots; ++i) handles.push_back(SaveWindowArea(Box(1, 1, 2, 2)));
  EXPECT_EQ(std::count(handles.begin(), handles.end(), -1), 0);
  EXPECT_EQ(SaveWindowArea(Box(1, 1, 2, 2)), -1);
  // With every slot taken, the one freed here is the only one the next save can get, so the same
  // handle must come back. Index 5 needs at least six slots.
  DiscardWindowArea(handles[5]);
  EXPECT_EQ(SaveWindowArea(Box(1, 1, 2, 2)), handles[5]);
  // The handle given out again is in the list already, so one pass releases every slot.
  for (int16_t h : handles) DiscardWindowArea(h);
}

TEST_F(ScreenTest, WriteTextAttributeZeroKeepsAttributesAndClips) {
  FillPattern();
  WriteText("HELLO", 3, 10, 0);
  EXPECT_EQ(script->TextAt(3, 10, 5), "HELLO");
  // Attribute 0 leaves the colours alone, so the cell still has its row number, 3, from the
  // pattern.
  EXPECT_EQ(script->AttributeAt(3, 12), 3);
  WriteText("HELLO", 4, 10, 0x1F);
  EXPECT_EQ(script->AttributeAt(4, 14), 0x1F);
  EXPECT_EQ(script->screen().at(4, 15), Pattern(4, 15));
  WriteText("ABCDEF", 5, 78, 0x1F);  // runs off the right edge: cut
  EXPECT_EQ(script->TextAt(5, 78, 3), "ABC");
  // A falls on column -1 and B on column 0, so both are lost and C is the first letter to show, at
  // column 1.
  WriteText("ABCDEF", 6, -1, 0x1F);  // starts left of the screen
  EXPECT_EQ(script->TextAt(6, 1, 4), "CDEF");
  WriteText("ZZ", 26, 1, 0x1F);  // below the screen: nothing
  WriteText("ZZ", 0, 1, 0x1F);
}

TEST_F(ScreenTest, PaintAttributeAndWriteAtCorner) {
  FillPattern();
  WindowRecord w = Box(3, 5, 4, 8);
  w.paintAttribute = 0x2A;
  PaintAttribute(w);
  // Goes one cell beyond the box on every side, so paint that spills over an edge is caught.
  for (int row = 2; row <= 5; ++row)
    for (int col = 4; col <= 9; ++col) {
      const bool inside = row >= 3 && row <= 4 && col >= 5 && col <= 8;
      const Cell expected{Pattern(row, col).character, inside ? uint8_t{0x2A} : uint8_t(row)};
      EXPECT_EQ(script->screen().at(row, col), expected) << row << "," << col;
    }
  w.interiorAttribute = 0x31;
  // The text starts at the box's top left cell, over where a frame would be, and takes the
  // interior attribute.
  WriteAtCorner("Hi", w);
  EXPECT_EQ(script->TextAt(3, 5, 2), "Hi");
  EXPECT_EQ(script->AttributeAt(3, 6), 0x31);
}

TEST_F(ScreenTest, SetCursorReachesTheConsole) {
  // The arguments are row, column, visibility, and the first and last line of the cursor shape.
  // The shape must reach the console even though the cursor is hidden.
  SetCursor(7, 12, false, 12, 13);
  EXPECT_EQ((std::vector<int>{script->cursorRow(), script->cursorColumn(), script->cursorStart(),
                              script->cursorEnd()}),
            (std::vector<int>{7, 12, 12, 13}));
  EXPECT_FALSE(script->cursorVisible());
}

}  // namespace
}  // namespace shiptab

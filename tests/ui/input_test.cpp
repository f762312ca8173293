// Key and mouse reading of the toolkit over the script console.
#include <gtest/gtest.h>

#include <string>

#include "terminal/keymap.h"
#include "toolkit_fixture.h"
#include "ui/input.h"

namespace shiptab {
namespace {

using InputTest = ToolkitTest;

// Joins the five input fields in the order shift, scan code, character, left button, right button,
// so one comparison covers the whole record and a failure prints all of it.
std::string Fields(const WindowRecord& r) {
  return std::to_string(r.shiftState) + "/" + std::to_string(r.scanCode) + "/" +
         std::to_string(r.character) + "/" + std::to_string(r.leftButton) + "/" +
         std::to_string(r.rightButton);
}

TEST_F(InputTest, NothingPendingClearsEverything) {
  record.shiftState = 3, record.scanCode = 9, record.character = 9, record.leftButton = 1,
  record.rightButton = 1;
  std::string keyText = "stale";
  ReadKeyOrMouse(record, keyText);
  EXPECT_EQ(keyText, "");
  EXPECT_EQ(Fields(record), "0/0/0/0/0");
}

TEST_F(InputTest, KeysAsTextAndCodes) {
  struct Case { const char* name; uint8_t scan, ch, shift; std::string text, fields; };
  // The braces in std::string{'\0', 63} pick the initializer-list constructor and give two
  // characters, a zero and the scan code, which is the text of a key without a character. For
  // Alt+U the record keeps only the low four shift bits, so the 0x30 is dropped and 8 is left.
  const std::vector<Case> cases{
      {"letter", 30, 'a', 0, "a", "0/30/97/0/0"},
      {"F5", scan::kF5, 0, 0, std::string{'\0', 63}, "0/63/0/0/0"},
      {"Enter", scan::kEnter, 13, 0, "\r", "0/28/13/0/0"},
      {"Alt+U masks shift to 4 bits", 22, 0, kShiftAlt | 0x30, std::string{'\0', 22}, "8/22/0/0/0"},
  };
  for (const Case& c : cases) {
    script->Key(c.scan, c.ch, c.shift);
    std::string keyText;
    ReadKeyOrMouse(record, keyText);
    EXPECT_EQ(keyText, c.text) << c.name;
    EXPECT_EQ(Fields(record), c.fields) << c.name;
    // The text must also be recoverable from the record alone.
    EXPECT_EQ(KeyTextOf(record), c.text) << c.name;
  }
}

TEST_F(InputTest, HeldButtonReportedUntilReleased) {
  // For a mouse event the record carries the column in scanCode and the row in character, so the
  // press at column 12, row 7 reads as 0/12/7/1/0.
  script->Press(12, 7).Key(30, 'a').Release(14, 8, MouseButton::Left).Press(3, 4, MouseButton::Right);
  std::string keyText;
  ReadKeyOrMouse(record, keyText);  // the press
  EXPECT_EQ(Fields(record), "0/12/7/1/0");
  ReadKeyOrMouse(record, keyText);  // a key while held: dropped, the button still reported
  EXPECT_EQ(Fields(record), "0/12/7/1/0");
  EXPECT_EQ(keyText, "");
  ReadKeyOrMouse(record, keyText);  // the release
  EXPECT_EQ(Fields(record), "0/0/0/0/0");
  // The release zeroes the record, but the mouse state keeps where it happened.
  EXPECT_EQ(CurrentMouseState().column, 14);
  WaitKeyOrMouse(record, keyText);
  EXPECT_EQ(Fields(record), "0/3/4/0/1");
  EXPECT_TRUE(ButtonReported(record));
  // The script has no release for the right button, so the held state is cleared by hand.
  ResetMouseState();
}

TEST_F(InputTest, WaitSkipsReleasesAndBlocksOnAnEmptyScript) {
  script->Release(1, 1).Key(scan::kDown);
  std::string keyText;
  WaitKeyOrMouse(record, keyText);
  EXPECT_EQ(keyText, ScanKeyText(scan::kDown));
  // A wait on a used-up script throws instead of hanging.
  EXPECT_THROW(WaitKeyOrMouse(record, keyText), ScriptExhausted);
}

TEST_F(InputTest, WaitMouseReleaseConsumesUntilRelease) {
  script->Press(5, 5).Key(30, 'a').Release(6, 6).Key(48, 'b');
  std::string keyText;
  ReadKeyOrMouse(record, keyText);
  // Drops the 'a' typed while the button was held and stops at the release, leaving 'b' for the
  // next read.
  WaitMouseRelease();
  EXPECT_FALSE(CurrentMouseState().left);
  EXPECT_EQ(CurrentMouseState().row, 6);
  ReadKeyOrMouse(record, keyText);
  EXPECT_EQ(keyText, "b");
  WaitMouseRelease();  // nothing held: returns at once
}

TEST_F(InputTest, SoundsAndMouseVisibility) {
  PlaySound(kRefusalSound);
  Beep();
  EXPECT_EQ(script->sounds(), std::vector<int>{11});
  EXPECT_EQ(script->beeps(), 1);
  ShowMouse();
  EXPECT_TRUE(script->mouseVisible());
  HideMouse();
  EXPECT_FALSE(script->mouseVisible());
  Install(true, false);
  ShowMouse();  // no mouse: nothing happens
  EXPECT_FALSE(script->mouseVisible());
}

TEST(KeyTextTest, ListMatchIsExact) {
  const std::vector<std::string> keys{"\r", ScanKeyText(59)};
  EXPECT_TRUE(KeyInList(KeyText(28, 13), keys));
  EXPECT_TRUE(KeyInList(KeyText(59, 0), keys));
  EXPECT_FALSE(KeyInList(KeyText(60, 0), keys));
  // Empty text means no key, so it matches nothing, even an empty list entry.
  EXPECT_FALSE(KeyInList("", {""}));
}

}  // namespace
}  // namespace shiptab

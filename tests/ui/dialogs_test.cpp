// The small dialogs on the headless console: the key filter, the yes/no
// question, the input box with its text, date and phone fields, the two
// message boxes, and the state-code check.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/clock.h"
#include "terminal/keymap.h"
#include "widget_fixture.h"

namespace shiptab {
namespace {

// Drives the small dialogs with keys queued on a ScriptConsole and checks the answer, the keys
// left unread and the state of the screen. Keys must be queued before a dialog is called, as it
// reads until it is satisfied. When the queue runs dry ScriptExhausted is thrown, and several
// tests use this to stop a dialog midway and examine what it had drawn through the Seen calls,
// which still answer after the screen has been restored. Scan builds the two-byte form, a zero
// byte and a scan code, in which keys without a character are returned.
std::string Scan(uint8_t code) { return std::string{'\0', static_cast<char>(code)}; }

// --- WaitForValidKey -------------------------------------------------------

class DialogTest : public WidgetTest {};

TEST_F(DialogTest, WaitForValidKeyAcceptsOnlyWhatTheSpecNames) {
  struct Case {
    const char* name;
    // Characters stand before the bar and scan codes after it. Without a bar, one character is a
    // character set and several are scan codes. In "YN|`" the grave accent is therefore a scan
    // code and does not admit Esc, while in "~`\\|" it does.
    std::string keySpec;
    // The D typed in the scan code case has character code 68, the same number as F10's scan code.
    // It must be passed over, which shows that characters are not compared with the scan code set.
    std::function<void(ScriptConsole&)> keys;
    // A letter comes back in upper case whichever case was typed; a function key comes back as the
    // pair built by Scan.
    std::string accepted;
    size_t leftOver;
  } cases[] = {
      {"letters either case", "YN|`", [](ScriptConsole& c) { c.Key(scan::kEsc, 27).Type("xy"); }, "Y", 0},
      {"enter by tilde", "~`\\|", [](ScriptConsole& c) { c.Type("a\r"); }, "\r", 0},
      {"esc by grave accent", "~`\\|", [](ScriptConsole& c) { c.Key(scan::kEsc, 27); }, "\x1b", 0},
      {"space by backslash", "~`\\|", [](ScriptConsole& c) { c.Type(" "); }, " ", 0},
      {"one character is a character set", "A", [](ScriptConsole& c) { c.Type("ba"); }, "A", 0},
      {"several characters without a bar are scan codes",
       std::string{static_cast<char>(scan::kF1), static_cast<char>(scan::kF10)},
       [](ScriptConsole& c) { c.Type("D").Key(scan::kF2).Key(scan::kF10); }, Scan(scan::kF10), 0},
      {"both sets", std::string("Q|") + static_cast<char>(scan::kF1),
       [](ScriptConsole& c) { c.Key(scan::kF2).Key(scan::kF1).Type("q"); }, Scan(scan::kF1), 1},
      {"mouse buttons are passed over", "N|",
       [](ScriptConsole& c) { c.Click(10, 10).Click(5, 5, MouseButton::Right).Type("n"); }, "N", 0},
      {"an empty key spec takes any key", "", [](ScriptConsole& c) { c.Key(scan::kF3); }, Scan(scan::kF3), 0},
  };
  for (const Case& c : cases) {
    c.keys(*con);
    EXPECT_EQ(WaitForValidKey(c.keySpec), c.accepted) << c.name;
    // Reading has to stop at the accepted key: after F1 the typed q is still queued. The loop
    // below then empties the queue so that leftovers cannot answer the next case.
    EXPECT_EQ(con->Pending(), c.leftOver) << c.name;
    EXPECT_FALSE(con->cursorVisible()) << c.name;
    while (con->Pending() > 0) con->PollInput();
  }
}

// --- AskYesNo --------------------------------------------------------------

TEST_F(DialogTest, AskYesNoCentresTheQuestionOnTheBottomLine) {
  // With no key queued the question is drawn and the first read throws, so the next check also
  // covers restoring the screen on the way out of an exception.
  EXPECT_THROW(AskYesNo("Save changes"), ScriptExhausted);
  EXPECT_TRUE(ScreenRestored());
  // "Save changes (Y/N)?" is 19 long: 40 - 9.5 rounded to even = 30 blanks.
  EXPECT_EQ(con->SeenText(25, 1, 80), std::string(30, ' ') + "Save changes (Y/N)?" + std::string(31, ' '));
  EXPECT_EQ(con->SeenAttribute(25, 1), 14);
  EXPECT_EQ(con->SeenAttribute(25, 80), 14);
  // 40 - 6.5 is 33.5, which goes up to 34, while 30.5 above went down to 30. The two lengths
  // together tell rounding to even from both rounding half up and cutting off.
  EXPECT_THROW(AskYesNo("Delete"), ScriptExhausted);  // 13 long: 34 blanks
  EXPECT_EQ(con->SeenText(25, 35, 13), "Delete (Y/N)?");
  EXPECT_EQ(con->SeenText(25, 34, 1), " ");
}

TEST_F(DialogTest, AskYesNoWaitsForYOrN) {
  struct Case {
    const char* name;
    std::function<void(ScriptConsole&)> keys;
    int16_t answer;
  } cases[] = {
      {"y", [](ScriptConsole& c) { c.Type("y"); }, 1},
      {"Y", [](ScriptConsole& c) { c.Type("Y"); }, 1},
      {"n", [](ScriptConsole& c) { c.Type("n"); }, 0},
      {"esc, enter and a click wait on", [](ScriptConsole& c) {
         // Esc and Enter do not count as "no" here; an empty queue afterwards shows that they were
         // read and passed over.
         c.Key(scan::kEsc, 27).Type("\r").Click(40, 25).Key(scan::kF1).Type("y");
       }, 1},
  };
  for (const Case& c : cases) {
    c.keys(*con);
    EXPECT_EQ(AskYesNo("Quit"), c.answer) << c.name;
    EXPECT_EQ(con->Pending(), 0u) << c.name;
    EXPECT_TRUE(ScreenRestored()) << c.name;
  }
}

// --- InputBox --------------------------------------------------------------

class InputBoxTest : public WidgetTest {
 protected:
  // Runs the box and checks that the screen comes back.
  std::string Run(std::string value, int length) {
    // The box writes the entry back into value, which is this helper's own copy. If the keys run
    // out, the exception skips the checks below, so tests expecting ScriptExhausted must look at
    // the screen themselves.
    InputBox(lines, value, length);
    EXPECT_TRUE(ScreenRestored());
    EXPECT_EQ(con->Pending(), 0u);
    return value;
  }
  // Lines are numbered from 1 and entry 0 is not shown: lines[1] appears on row 10, just under the
  // top border on row 9.
  std::vector<std::string> lines = {"", "SEARCH SHIPTAB", "Enter the REFERENCE NO where you",
                                    "would like to start your search."};
};

TEST_F(InputBoxTest, LaysOutTheBoxAroundTheField) {
  // W = 32: left (74 - 32) / 2 = 21, right 59, text column 25.
  std::string value = "ab";
  EXPECT_THROW(InputBox(lines, value, 20), ScriptExhausted);
  EXPECT_TRUE(ScreenRestored());
  EXPECT_EQ(con->SeenChar(9, 21), 201);
  EXPECT_EQ(con->SeenChar(19, 59), 188);
  EXPECT_EQ(con->SeenAttribute(9, 21), MakeAttribute(4, 7));
  // The 14-character heading is centred in the width of 32: (32 - 14) / 2 = 9 blanks, so its first
  // letter stands in column 25 + 9 = 34, where the heading colour is checked next.
  EXPECT_EQ(con->SeenText(10, 25, 23), "         SEARCH SHIPTAB");
  EXPECT_EQ(con->SeenAttribute(10, 34), MakeAttribute(6, 7));
  EXPECT_EQ(con->SeenText(11, 25, 32), "Enter the REFERENCE NO where you");
  EXPECT_EQ(con->SeenAttribute(11, 25), MakeAttribute(4, 7));
  EXPECT_EQ(con->SeenText(12, 25, 32), "would like to start your search.");
  // The field's single frame from column 24 to 45, the field on row 14.
  EXPECT_EQ(con->SeenChar(13, 24), 218);
  EXPECT_EQ(con->SeenChar(15, 45), 217);
  EXPECT_EQ(con->SeenAttribute(13, 24), MakeAttribute(14, 7));
  // The field is padded with blanks to its length of 20 and fills columns 25 to 44, exactly the
  // space inside the single frame.
  EXPECT_EQ(con->SeenText(14, 25, 20), "ab                  ");
  EXPECT_EQ(con->SeenAttribute(14, 25), MakeAttribute(7, 0));
}

TEST_F(InputBoxTest, TextIsUpperCasedToTheLength) {
  con->Key(scan::kEsc, 27).Key(scan::kF10).Type("abcdefgh\r");  // only Enter leaves
  EXPECT_EQ(Run("", 6), "ABCDEF");
}

TEST_F(InputBoxTest, EmptyDateFieldRefusesAnInvalidDate) {
  // Passing the date mask itself as the value gives an empty date field. The eight digits fill it,
  // Enter is refused with a beep because February has no 30th, and the next read finds no key.
  con->Type("02301996\r");
  EXPECT_THROW(Run("19-39-2999", 10), ScriptExhausted);
  EXPECT_EQ(con->SeenText(14, 25, 10), "02-30-1996");
  EXPECT_EQ(con->beeps(), 1);
  con->Type("02291996\r");
  EXPECT_EQ(Run("19-39-2999", 10), "02-29-1996");
  // Enter on an untouched date field is accepted, so callers can get back blanks with the two
  // dashes.
  con->Type("\r");
  EXPECT_EQ(Run("19-39-2999", 10), "  -  -    ");
}

TEST_F(InputBoxTest, TodaysDateIsEditedAsADate) {
  // Pins the current day, so the starting value below is today's date whenever the test runs.
  seams.FixToday({1996, 3, 15});
  // The 0 replaces the first digit, A beeps without moving the cursor, and 4 then replaces the 3:
  // 03-15-1996 becomes 04-15-1996.
  con->Type("0A4\r");  // the letter is refused by the mask
  EXPECT_EQ(Run("03-15-1996", 10), "04-15-1996");
  EXPECT_EQ(con->beeps(), 1);
}

TEST_F(InputBoxTest, PhoneFieldStartsEmpty) {
  // The value passed is again the mask, not a number. Ten digits are enough, as brackets, blank
  // and dash are filled in by the field.
  con->Type("8005551212\r");
  EXPECT_EQ(Run("(999) 999-9999", 14), "(800) 555-1212");
}

// --- message boxes ---------------------------------------------------------

TEST_F(DialogTest, MessageBoxLayoutAndKey) {
  const std::vector<std::string> lines = {"", "0123456789"};
  EXPECT_THROW(ShowMessageWaitKey(lines, 1), ScriptExhausted);
  EXPECT_TRUE(ScreenRestored());
  // W = 35, L = 22, T = 9, right 58, bottom 15.
  EXPECT_EQ(con->SeenChar(9, 22), 201);
  EXPECT_EQ(con->SeenChar(15, 58), 188);
  EXPECT_EQ(con->SeenAttribute(12, 40), MakeAttribute(7, 4));
  EXPECT_EQ(con->SeenText(11, 26, 10), "0123456789");
  EXPECT_EQ(con->SeenText(13, 26, 29), "- Press Any Key to Continue -");
  EXPECT_EQ(con->SeenAttribute(13, 26), MakeAttribute(4, 7));
  // Row 16 is one below the bottom border, so the shadow falls on the screen behind the box.
  EXPECT_EQ(con->SeenAttribute(16, 30), MakeAttribute(8, 0));  // shadow, character kept
  EXPECT_EQ(con->SeenChar(16, 30), 'x');
}

TEST_F(DialogTest, MessageBoxReturnsTheScanCodeOfTheKey) {
  struct Case {
    const char* name;
    std::function<void(ScriptConsole&)> keys;
    int16_t scanCode;
  } cases[] = {
      {"letter", [](ScriptConsole& c) { c.Type("x"); }, 45},
      {"enter", [](ScriptConsole& c) { c.Type("\r"); }, scan::kEnter},
      {"F1", [](ScriptConsole& c) { c.Key(scan::kF1); }, scan::kF1},
      {"clicks do not count", [](ScriptConsole& c) { c.Click(40, 12).Key(scan::kEsc, 27); }, scan::kEsc},
  };
  for (const Case& c : cases) {
    c.keys(*con);
    // The count leaves out entry 0, so two lines need a table of three strings.
    EXPECT_EQ(ShowMessageWaitKey({"", "Done", "Second line"}, 2), c.scanCode) << c.name;
    EXPECT_EQ(con->Pending(), 0u) << c.name;
    EXPECT_TRUE(ScreenRestored()) << c.name;
  }
}

TEST_F(DialogTest, MessageBoxReadsNoLinePastItsTable) {
  con->Type("x");
  // The count of 5 is larger than the table, and the call after it passes a table without even
  // entry 0. Both must still draw a box and wait for the key.
  EXPECT_EQ(ShowMessageWaitKey({"", "Only one"}, 5), 45);
  con->Type("x");
  EXPECT_EQ(ShowMessageWaitKey({}, 2), 45);
  EXPECT_TRUE(ScreenRestored());
}

TEST_F(DialogTest, BriefMessageStaysASecondAndTakesNoInput) {
  // This key must still be queued at the end: a brief message may not swallow what the user types
  // ahead.
  con->Type("k");
  ShowMessageBriefly({"", "SAVING..."}, 1);
  EXPECT_EQ(con->pausedMilliseconds(), 1000);
  EXPECT_EQ(con->Pending(), 1u);
  EXPECT_TRUE(ScreenRestored());
  // W = 15, L = 32, T = 9: rows 9-11, columns 32-47, the line on row 10.
  EXPECT_EQ(PeekConsole::Text(con->flushed, 10, 36, 9), "SAVING...");
  // The box is looked up in flushed because the live screen has already been put back by now.
  EXPECT_EQ(con->flushed.at(9, 32).character, 201);
  EXPECT_EQ(con->flushed.at(11, 47).character, 188);
}

}  // namespace
}  // namespace shiptab

// The field editors driven by scripted keys on the headless console: exit
// keys and codes, typing and editing keys, masks and field types, the
// adding-machine amount entry and the date check.
#include "ui/field_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/test_seams.h"
#include "terminal/keymap.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

// Runs the text, masked and amount editors against keys queued on a ScriptConsole and checks the
// value, the exit code, the beeps and the field as drawn. The fixture installs a console for every
// test, and its helpers Text, Masked and Money run one editor at this fixed cell, so the keys must
// be queued before a helper is called. An editor reads until an allowed exit key arrives; if the
// queue runs dry first, ScriptExhausted is thrown, which several tests use to inspect a field in
// mid-edit. Keys left over would feed the next run on the same console, hence the many Pending
// checks. The date check at the end needs no console.
constexpr int kRow = 5, kColumn = 10;

class FieldEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The console is handed over to the seams and con merely borrows it, so con must not be used
    // once TearDown has run.
    con = &seams_.UseConsole(std::make_unique<ScriptConsole>());
    // Mouse state is kept outside the console, so a new console alone would not clear what an
    // earlier test left behind.
    ResetMouseState();
  }
  void TearDown() override { seams_.Restore(); }

  // Runs EditText with the screens' colours.
  std::string Text(const std::string& initial, int length, uint16_t flags = exit_flag::kStandard,
                   int caseMode = case_mode::kAsTyped) {
    std::string text = initial;
    // -1 is none of the exit codes, so an editor that ends without setting a code cannot pass on
    // the value of the run before.
    code = -1;
    EditText(flags, length, text, {.row = kRow, .column = kColumn}, caseMode, code, kEditedInReverse);
    return text;
  }
  // The type parameter takes the same case_mode values as EditText's case mode, and also the date,
  // phone and time types, which add a check of the finished field.
  std::string Masked(const std::string& initial, const std::string& mask, int type = 0,
                     uint16_t flags = exit_flag::kStandard) {
    std::string text = initial;
    code = -1;
    EditMaskedField(flags, text, {.row = kRow, .column = kColumn}, type, code, mask, kEditedInReverse);
    return text;
  }
  // The maximum comes before the minimum, in the order EditMoney takes them. Amounts are given in
  // Currency, so whole numbers have to be multiplied by kCurrencyUnit.
  Currency Money(Currency initial, int width, int decimals, Currency maximum = 9999 * kCurrencyUnit,
                 Currency minimum = 0, uint16_t flags = exit_flag::kStandard) {
    Currency value = initial, copy = -1;
    code = -1;
    EditMoney(flags, width, decimals, maximum, minimum, value, {.row = kRow, .column = kColumn}, code,
              kEditedInReverse, copy);
    // Every amount test that runs to an exit key also checks that the second output equals the
    // first; starting copy at -1 exposes an editor that leaves it unset.
    EXPECT_EQ(copy, value);
    return value;
  }
  // Reads the console as it stands now, so it shows the field in mid-edit after an exception and
  // in its final form after a normal exit.
  std::string Field(int width) const { return con->TextAt(kRow, kColumn, width); }

  TestSeams seams_;
  ScriptConsole* con = nullptr;
  int16_t code = -1;
};

// --- exit keys -------------------------------------------------------------

struct ExitCase {
  // Null for the function keys, whose names CaseName works out from their position.
  const char* name;
  std::function<void(ScriptConsole&)> press;
  uint16_t flag;
  int16_t code;
};

std::vector<ExitCase> ExitCases() {
  std::vector<ExitCase> cases = {
      {"Up", [](ScriptConsole& c) { c.Key(scan::kUp); }, exit_flag::kUp, 1},
      {"PgUp", [](ScriptConsole& c) { c.Key(scan::kPgUp); }, exit_flag::kPgUp, 2},
      {"Down", [](ScriptConsole& c) { c.Key(scan::kDown); }, exit_flag::kDown, 3},
      {"PgDn", [](ScriptConsole& c) { c.Key(scan::kPgDn); }, exit_flag::kPgDn, 4},
      {"Enter", [](ScriptConsole& c) { c.Key(scan::kEnter, 13); }, exit_flag::kEnter, 5},
      {"Esc", [](ScriptConsole& c) { c.Key(scan::kEsc, 27); }, exit_flag::kEsc, 7},
  };
  // Relies on F1 to F10 having consecutive scan codes. Their exit codes follow in step: F1 gives 8
  // and F10 gives 17.
  for (int n = 1; n <= 10; ++n) {
    const uint8_t s = static_cast<uint8_t>(scan::kF1 + n - 1);
    // The scan code is captured by value because the lambda runs after the loop has ended.
    cases.push_back({nullptr, [s](ScriptConsole& c) { c.Key(s); }, exit_flag::F(n),
                     static_cast<int16_t>(n + 7)});
  }
  return cases;
}

std::string CaseName(const ExitCase& c, size_t i) {
  // Six named keys fill positions 0 to 5, so position 6 is F1: 6 - 5 = 1. Adding a named key to
  // the table means changing the 5.
  return c.name != nullptr ? c.name : "F" + std::to_string(i - 5);
}

// Each exit key leaves every editor with its code when its flag is set, and
// does not leave when only the other flags are set.
TEST_F(FieldEditorTest, EveryExitKeyGivesItsCodeOnlyWhenAllowed) {
  const std::vector<ExitCase> cases = ExitCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const ExitCase& c = cases[i];
    const std::string name = CaseName(c, i);
    // An allowed key: one key ends the editor.
    c.press(*con);
    Text("", 5, c.flag);
    EXPECT_EQ(code, c.code) << "EditText " << name;
    c.press(*con);
    Masked("", "99999", 0, c.flag);
    EXPECT_EQ(code, c.code) << "EditMaskedField " << name;
    c.press(*con);
    Money(0, 5, 0, 99999 * kCurrencyUnit, 0, c.flag);
    EXPECT_EQ(code, c.code) << "EditMoney " << name;
    // Not allowed: the key is passed over and another allowed key ends it.
    const uint16_t endFlag = c.flag == exit_flag::kUp ? exit_flag::kDown : exit_flag::kUp;
    const int16_t endCode = c.flag == exit_flag::kUp ? 3 : 1;
    // If the disallowed key did end the editor, the code would be wrong and the second key would
    // stay queued.
    c.press(*con);
    con->Key(c.flag == exit_flag::kUp ? scan::kDown : scan::kUp);
    Text("", 5, endFlag);
    EXPECT_EQ(code, endCode) << "EditText ignores " << name;
    c.press(*con);
    con->Key(c.flag == exit_flag::kUp ? scan::kDown : scan::kUp);
    Masked("", "99999", 0, endFlag);
    EXPECT_EQ(code, endCode) << "EditMaskedField passes over " << name;
    c.press(*con);
    con->Key(c.flag == exit_flag::kUp ? scan::kDown : scan::kUp);
    Money(0, 5, 0, 99999 * kCurrencyUnit, 0, endFlag);
    EXPECT_EQ(code, endCode) << "EditMoney ignores " << name;
    EXPECT_EQ(con->Pending(), 0u) << name;
  }
}

// Disallowed arrows and page keys are silent everywhere; disallowed Enter,
// Esc and F-keys are silent in EditText and EditMoney but beep in the
// masked editor.
TEST_F(FieldEditorTest, DisallowedExitKeysAreIgnoredOrBeep) {
  const std::vector<ExitCase> cases = ExitCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    const ExitCase& c = cases[i];
    // Up is the ending key in every run here, so it cannot also be tested as a disallowed one.
    if (c.flag == exit_flag::kUp) continue;  // Up ends the editors below
    const std::string name = CaseName(c, i);
    // Codes 1 to 4 are the arrows and page keys, silent even in the masked editor. Enter has 5,
    // Esc 7 and the F-keys 8 and up.
    const bool beepsInMask = c.code > exit_code::kPgDn;
    for (int editor = 0; editor < 3; ++editor) {
      // The console counts beeps over its whole life, so each run is judged by the difference.
      const int before = con->beeps();
      c.press(*con);
      con->Key(scan::kUp);
      if (editor == 0) Text("AB", 5, exit_flag::kUp);
      if (editor == 1) Masked("12", "99999", 0, exit_flag::kUp);
      // The returned amount is not compared, because a passed-over key can still edit: F7 sets an
      // amount to zero.
      if (editor == 2) Money(12 * kCurrencyUnit, 5, 0, 99999 * kCurrencyUnit, 0, exit_flag::kUp);
      EXPECT_EQ(code, exit_code::kUp) << name << " editor " << editor;
      EXPECT_EQ(con->beeps() - before, editor == 1 && beepsInMask ? 1 : 0)
          << name << " editor " << editor;
    }
  }
}

// --- EditText --------------------------------------------------------------

TEST_F(FieldEditorTest, EditTextUpperCasesAndPadsToTheLength) {
  con->Type("ab\r");
  // The result is always filled with blanks to the field length, so callers comparing it with
  // shorter text must allow for them.
  EXPECT_EQ(Text("", 11, exit_flag::kStandard, case_mode::kUpper), "AB         ");
  EXPECT_EQ(code, exit_code::kEnter);
  // Shown once more in the finished colours.
  EXPECT_EQ(Field(11), "AB         ");
  // Light on black marks a finished field; while editing, the same cell has the reverse,
  // MakeAttribute(0, 7).
  EXPECT_EQ(con->AttributeAt(kRow, kColumn), MakeAttribute(7, 0));
  EXPECT_FALSE(con->cursorVisible());

  con->Type("Mixed\r");
  EXPECT_EQ(Text("", 5, exit_flag::kStandard, case_mode::kLower), "mixed");
  con->Type("Mixed\r");
  EXPECT_EQ(Text("", 5, exit_flag::kStandard, case_mode::kAsTyped), "Mixed");
}

struct EditCase {
  const char* name;
  // A std::string built with an explicit length can carry a zero byte, which a plain literal would
  // end at.
  std::string initial;
  int length;
  // These keys leave out the exit key; the loop below adds Enter to every case.
  std::function<void(ScriptConsole&)> keys;
  std::string expected;
};

// Alt+C trims the text and halves the spare room, rounding halves to even. "ab" in 7 leaves 5, and
// 2.5 becomes 2 blanks in front; "abc" in 6 leaves 3, and 1.5 becomes 2. After Alt+R the cursor is
// on the last character, so a typed z replaces the b of "   ab".
TEST_F(FieldEditorTest, EditTextEditingKeys) {
  const std::vector<EditCase> cases = {
      {"longer text is cut", "ABCDEFGH", 5, [](ScriptConsole&) {}, "ABCDE"},
      {"zero bytes become blanks", std::string("A\0B", 3), 4, [](ScriptConsole&) {}, "A B "},
      {"typing past the end is ignored", "", 3, [](ScriptConsole& c) { c.Type("abcde"); }, "abc"},
      {"insert at the end replaces the last", "", 3,
       [](ScriptConsole& c) { c.Type("abc").Key(scan::kIns).Type("d"); }, "abd"},
      {"insert pushes the last off", "abcd", 4,
       [](ScriptConsole& c) { c.Key(scan::kIns).Type("x"); }, "xabc"},
      {"overwrite", "abcd", 4, [](ScriptConsole& c) { c.Key(scan::kRight).Type("x"); }, "axcd"},
      {"backspace pulls the rest left", "abcd", 4,
       [](ScriptConsole& c) { c.Key(scan::kRight).Key(scan::kRight).Key(scan::kBackspace, 8); },
       "acd "},
      {"backspace at position 1 does nothing", "abcd", 4,
       [](ScriptConsole& c) { c.Key(scan::kBackspace, 8); }, "abcd"},
      {"backspace after a full field removes the last", "", 3,
       [](ScriptConsole& c) { c.Type("abc").Key(scan::kBackspace, 8).Type("z"); }, "abz"},
      {"character 127 is a backspace", "abcd", 4,
       [](ScriptConsole& c) { c.Key(scan::kEnd).Key(0, 127); }, "abc "},
      {"del removes under the cursor", "abcd", 4,
       [](ScriptConsole& c) { c.Key(scan::kRight).Key(scan::kDel); }, "acd "},
      {"end goes after the last non-blank", "ab  ", 4,
       [](ScriptConsole& c) { c.Key(scan::kEnd).Type("c"); }, "abc "},
      {"home", "abcd", 4,
       [](ScriptConsole& c) { c.Key(scan::kEnd).Key(scan::kHome).Type("z"); }, "zbcd"},
      {"left stops at 1", "abcd", 4,
       [](ScriptConsole& c) { c.Key(scan::kLeft).Key(scan::kLeft).Type("z"); }, "zbcd"},
      {"right stops at the length", "abcd", 4,
       [](ScriptConsole& c) {
         // Six steps in a field of four: the cursor must stop on position 4, where z replaces d.
         for (int i = 0; i < 6; ++i) c.Key(scan::kRight);
         c.Type("z");
       },
       "abcz"},
      {"Alt+C centres, halves to even", "ab     ", 7, [](ScriptConsole& c) { c.Alt('c'); },
       "  ab   "},
      {"Alt+C with an odd spare", " abc   ", 6, [](ScriptConsole& c) { c.Alt('c'); }, "  abc "},
      {"Alt+R right-justifies and leaves the cursor on the end", " ab ", 5,
       [](ScriptConsole& c) { c.Alt('r').Type("z"); }, "   az"},
      {"Alt+L left-justifies", "   ab", 5, [](ScriptConsole& c) { c.Alt('l').Type("z"); }, "az   "},
      {"Alt+D blanks and homes", "abc", 3, [](ScriptConsole& c) { c.Alt('d').Type("z"); }, "z  "},
      {"Alt+B restores the entry text", "abc", 3,
       [](ScriptConsole& c) { c.Type("xyz").Alt('b').Type("q"); }, "qbc"},
      {"unknown keys change nothing", "abc", 3,
       [](ScriptConsole& c) { c.Key(scan::kTab, 9).Alt('x').Key(0, 200).Key(0, 1); }, "abc"},
  };
  for (const EditCase& c : cases) {
    c.keys(*con);
    con->Key(scan::kEnter, 13);
    EXPECT_EQ(Text(c.initial, c.length), c.expected) << c.name;
    EXPECT_EQ(code, exit_code::kEnter) << c.name;
    EXPECT_EQ(con->Pending(), 0u) << c.name;
  }
}

TEST_F(FieldEditorTest, EditTextBeepsOnUnknownKeysOnly) {
  // Tab, Alt+X and character 200 give the three beeps. The letters, Left, Alt+C and Enter are
  // known to the editor and stay silent.
  con->Type("ab").Key(scan::kTab, 9).Alt('x').Key(0, 200).Key(scan::kLeft).Alt('c').Type("\r");
  Text("", 5);
  EXPECT_EQ(con->beeps(), 3);
}

TEST_F(FieldEditorTest, EditTextInsertModeShowsABlockCursor) {
  con->Key(scan::kIns);
  // Ins is the last key, so the exception stops the editor with insert mode on and the cursor
  // still shown.
  EXPECT_THROW(Text("abc", 3), ScriptExhausted);
  EXPECT_TRUE(con->cursorVisible());
  EXPECT_EQ(con->cursorStart(), 0);
  EXPECT_EQ(con->cursorEnd(), 15);
  EXPECT_EQ(con->AttributeAt(kRow, kColumn), MakeAttribute(0, 7));
}

TEST_F(FieldEditorTest, MouseClicksDoNotEndAnEditor) {
  // One click falls outside the field and one, with the right button, on its first cell. Click
  // takes the column first, unlike the row-first screen calls.
  con->Click(1, 1).Type("a").Click(kColumn, kRow, MouseButton::Right).Type("\r");
  EXPECT_EQ(Text("", 3), "a  ");
  EXPECT_EQ(code, exit_code::kEnter);
}

// --- EditMaskedField -------------------------------------------------------

const char* const kDateMask = "19-39-2999";
// A digit in a mask is the highest digit its position takes, so the leading 1 of the date mask
// admits months up to the tens digit 1. Brackets, dashes and blanks are literals: they are always
// shown and the cursor skips them.
const char* const kPhoneMask = "(999) 999-9999";

TEST_F(FieldEditorTest, DateMaskRefusesDigitsAboveTheMask) {
  // The first position allows at most 1, so 2 is refused with a beep at once, before any check of
  // the whole date.
  con->Type("2");
  EXPECT_THROW(Masked("", kDateMask, case_mode::kDate), ScriptExhausted);
  EXPECT_EQ(con->beeps(), 1);
  EXPECT_EQ(Field(10), "  -  -    ");
  EXPECT_EQ(con->cursorColumn(), kColumn);  // still on position 1
}

TEST_F(FieldEditorTest, DateEntryIsCheckedOnEnter) {
  struct Case {
    // Typed without dashes, since the mask supplies them. "02291995" fails as 1995 is no leap
    // year, and "12312100" fails because the years end at 2099.
    const char* typed;
    bool accepted;
  } cases[] = {
      {"12311995", true},  {"02291996", true},  {"02291995", false}, {"00101995", false},
      {"12312100", false}, {"02292000", true},  {"04311995", false}, {"04301995", true},
      {"        ", true},  // the blank date
      {"1 151995", false},  // a blank in the month is not a month
  };
  for (const Case& c : cases) {
    const int before = con->beeps();
    con->Type(c.typed).Type("\r");
    if (!c.accepted) con->Key(scan::kEsc, 27);  // refused: still editing; Esc is not checked
    const std::string result = Masked("", kDateMask, case_mode::kDate);
    EXPECT_EQ(code, c.accepted ? exit_code::kEnter : exit_code::kEsc) << c.typed;
    EXPECT_EQ(con->beeps() - before, c.accepted ? 0 : 1) << c.typed;
    EXPECT_EQ(con->Pending(), 0u) << c.typed;
    std::string expected = std::string(c.typed).substr(0, 2) + "-" +
                           std::string(c.typed).substr(2, 2) + "-" + std::string(c.typed).substr(4);
    // Holds for refused dates too: Enter refuses the date but keeps its text, and Esc then returns
    // it unchecked. "1 151995" comes back as "1 -15-1995", so after Esc the caller may be holding
    // an invalid date.
    EXPECT_EQ(result, expected) << c.typed;
  }
}

TEST_F(FieldEditorTest, RefusedDateReturnsTheCursorToTheStart) {
  // Enter refuses February 30 and the cursor goes back to position 1, so the second "01"
  // overwrites the month and leaves the rest standing.
  con->Type("02301996\r").Type("01");
  EXPECT_THROW(Masked("", kDateMask, case_mode::kDate), ScriptExhausted);
  EXPECT_EQ(Field(10), "01-30-1996");
  EXPECT_EQ(con->cursorColumn(), kColumn + 3);  // after the retyped month, past the dash
}

TEST_F(FieldEditorTest, PhoneMaskShowsItsLiteralsAndStartsOnTheFirstDigit) {
  EXPECT_THROW(Masked("", kPhoneMask, 0), ScriptExhausted);
  EXPECT_EQ(Field(14), "(   )    -    ");
  // The opening bracket is a literal, so editing starts one cell to its right.
  EXPECT_EQ(con->cursorColumn(), kColumn + 1);
  EXPECT_TRUE(con->cursorVisible());
}

TEST_F(FieldEditorTest, PhoneNumbersAreCheckedAtEveryExit) {
  struct Case {
    const char* name;
    // The check asks for a wholly blank number or a filled last position. "800   1212" passes with
    // a gap in the middle, while "800555121" fails for its missing tenth digit.
    const char* typed;
    bool accepted;
  } cases[] = {
      {"blank", "", true},
      {"full", "8005551212", true},
      {"last digit missing", "800555121", false},
      {"blank inside, last filled", "800   1212", true},
  };
  for (const Case& c : cases) {
    const int before = con->beeps();
    // Unlike a date, a phone number is checked even when Esc is pressed.
    con->Type(c.typed).Key(scan::kEsc, 27);
    // After the refusal the cursor is back on the first digit, so ten digits replace the whole
    // number. Had it stayed at the end, the result compared below would be wrong.
    if (!c.accepted) con->Type("8005551212").Key(scan::kEsc, 27);
    const std::string result = Masked("", kPhoneMask, case_mode::kPhone);
    EXPECT_EQ(code, exit_code::kEsc) << c.name;
    EXPECT_EQ(con->beeps() - before, c.accepted ? 0 : 1) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(result, "(800) 555-1212") << c.name;
    }
    EXPECT_EQ(con->Pending(), 0u) << c.name;
  }
}

TEST_F(FieldEditorTest, TimesAreCheckedAndTheirSuffixSettled) {
  struct Case {
    // Times may be entered in 24-hour form and are settled to 12 hours with a suffix: 14:30 gives
    // 14 - 12 = 2, hence "02:30P". The hour overrides a wrong suffix, so "23:59A" becomes
    // "11:59P", and an entirely blank time is left alone.
    const char* initial;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"14:30 ", "02:30P"}, {"09:15 ", "09:15A"}, {"12:00 ", "12:00P"}, {"23:59A", "11:59P"},
      {"11:00P", "11:00P"}, {"  :   ", "  :   "}, {"24:00 ", nullptr},  {"10:60 ", nullptr},
      {"1 :30 ", nullptr},
  };
  for (const Case& c : cases) {
    const int before = con->beeps();
    con->Key(scan::kEsc, 27);
    // The four digits skip the colon, and the blank clears the suffix position, so the suffix is
    // worked out afresh as A.
    if (c.expected == nullptr) con->Type("1000 ").Key(scan::kEsc, 27);
    const std::string result = Masked(c.initial, "29:59&", case_mode::kTime);
    EXPECT_EQ(code, exit_code::kEsc) << c.initial;
    EXPECT_EQ(result, c.expected != nullptr ? c.expected : "10:00A") << c.initial;
    EXPECT_EQ(con->beeps() - before, c.expected != nullptr ? 0 : 1) << c.initial;
    EXPECT_EQ(con->Pending(), 0u) << c.initial;
  }
}

// Backspace and Del close up the editable positions while literals stay in place. With "123-45"
// and the cursor on the 4, Backspace removes the 3 and the digits after it cross the dash: "124-5
// ". A refused character leaves the cursor where it is, so "a1 b" under "&&&" becomes "A B".
TEST_F(FieldEditorTest, MaskedEditingKeys) {
  struct Case {
    const char* name;
    std::string initial;
    const char* mask;
    std::function<void(ScriptConsole&)> keys;
    const char* expected;
  } cases[] = {
      {"literals forced in", "12345", "999-99", [](ScriptConsole&) {}, "123-5 "},
      {"typing skips literals", "", "999-99", [](ScriptConsole& c) { c.Type("12345"); }, "123-45"},
      {"typing past the end is ignored", "", "99", [](ScriptConsole& c) { c.Type("123"); }, "12"},
      {"backspace after a full field", "", "999-99",
       [](ScriptConsole& c) { c.Type("12345").Key(scan::kBackspace, 8); }, "123-4 "},
      {"backspace jumps a literal", "123-45", "999-99",
       [](ScriptConsole& c) {
         // Three steps are enough to reach the 4, as the third one jumps over the dash.
         for (int i = 0; i < 3; ++i) c.Key(scan::kRight);
         c.Key(scan::kBackspace, 8);
       },
       "124-5 "},
      {"del closes up over literals", "123-45", "999-99",
       [](ScriptConsole& c) { c.Key(scan::kDel); }, "234-5 "},
      {"left to the previous editable", "123-45", "999-99",
       [](ScriptConsole& c) {
         // End stands on the 5, the first Left on the 4, and the second jumps the dash to the 3,
         // which 9 then replaces.
         c.Key(scan::kEnd).Key(scan::kLeft).Key(scan::kLeft).Type("9");
       },
       "129-45"},
      {"end goes to the last position", "123-45", "999-99",
       [](ScriptConsole& c) { c.Key(scan::kEnd).Type("0"); }, "123-40"},
      {"Alt+D restores the entry", "123-45", "999-99",
       [](ScriptConsole& c) { c.Type("999").Alt('d').Type("7"); }, "723-45"},
      {"case mode 1 and any-character positions", "", "$$$ $$$",
       [](ScriptConsole& c) { c.Type("k1a2b3"); }, "K1A 2B3"},
      {"& takes letters and blanks only", "", "&&&",
       [](ScriptConsole& c) { c.Type("a1 b"); }, "A B"},
      {"digit 1 takes punctuation and 0-1", "", "111",
       [](ScriptConsole& c) { c.Type("!2 1"); }, "! 1"},
      {"zero bytes become blanks", std::string("1\0" "3", 3), "999", [](ScriptConsole&) {}, "1 3"},
  };
  for (const Case& c : cases) {
    c.keys(*con);
    con->Key(scan::kEnter, 13);
    // Upper case is asked for in every case, which is why "k1a2b3" comes back as "K1A 2B3".
    EXPECT_EQ(Masked(c.initial, c.mask, case_mode::kUpper), c.expected) << c.name;
    EXPECT_EQ(code, exit_code::kEnter) << c.name;
    EXPECT_EQ(con->Pending(), 0u) << c.name;
  }
}

TEST_F(FieldEditorTest, MaskOfLiteralsOnlyReturnsAtOnce) {
  std::string text = "xyz";
  // EditMaskedField is called directly because Masked would set code to -1. With nowhere to put
  // the cursor, the editor must return without reading a key and leave both code and text as they
  // were; no key is queued, so a read would throw.
  code = 42;
  EditMaskedField(exit_flag::kStandard, text, {.row = kRow, .column = kColumn}, 0, code, "(-)",
                  kEditedInReverse);
  EXPECT_EQ(code, 42);
  EXPECT_EQ(text, "xyz");
}

// --- EditMoney -------------------------------------------------------------

TEST_F(FieldEditorTest, MoneyEntersDigitsFromTheRight) {
  struct Case {
    const char* name;
    // The width counts the decimal point and the minus sign as well: width 5 with two decimals is
    // full at "12.34". "123." is not taken there, since "123.00" needs six positions.
    int width, decimals;
    // Currency counts ten-thousandths, so 12.50 is 125000. An entry value with more decimals than
    // the field is rounded with halves going up: 12.345 shows as 12.35 and -12.345 as -12.34.
    Currency initial;
    // Digits push in from the right like on an adding machine. A point fills up the decimals at
    // once, so "12." is 12.00, and a further 5 shifts that to 120.05.
    std::function<void(ScriptConsole&)> keys;
    const char* shown;
    Currency value;
  } cases[] = {
      {"1250 is 12.50", 7, 2, 0, [](ScriptConsole& c) { c.Type("1250"); }, "  12.50", 125000},
      {"12. is 12.00", 7, 2, 0, [](ScriptConsole& c) { c.Type("12."); }, "  12.00", 120000},
      {"12.5 is 120.05", 7, 2, 0, [](ScriptConsole& c) { c.Type("12.5"); }, " 120.05", 1200500},
      {"1234", 7, 2, 0, [](ScriptConsole& c) { c.Type("1234"); }, "  12.34", 123400},
      {"backspace", 7, 2, 0, [](ScriptConsole& c) { c.Type("1234").Key(scan::kBackspace, 8); },
       "   1.23", 12300},
      {"minus", 7, 2, 0,
       [](ScriptConsole& c) { c.Type("1234").Key(scan::kBackspace, 8).Type("-"); }, "  -1.23",
       -12300},
      {"minus twice", 7, 2, 0, [](ScriptConsole& c) { c.Type("5--"); }, "   0.05", 500},
      {"digits after minus", 7, 2, 0, [](ScriptConsole& c) { c.Type("1-2"); }, "  -0.12", -1200},
      {"zero", 7, 2, 0, [](ScriptConsole&) {}, "   0.00", 0},
      {"width 2 takes two digits", 2, 0, 0, [](ScriptConsole& c) { c.Type("123"); }, "12",
       120000},
      {"width 1 replaces its digit", 1, 0, 0, [](ScriptConsole& c) { c.Type("37"); }, "7", 70000},
      {"digits stop when full", 5, 2, 0, [](ScriptConsole& c) { c.Type("123456"); }, "12.34",
       123400},
      {"point needs room for the decimals", 5, 2, 0, [](ScriptConsole& c) { c.Type("123."); },
       " 1.23", 12300},
      {"minus needs a free position", 3, 0, 0, [](ScriptConsole& c) { c.Type("12-"); }, " 12",
       120000},
      {"del and left drop digits", 7, 2, 0,
       [](ScriptConsole& c) { c.Type("123").Key(scan::kDel).Key(scan::kLeft); }, "   0.01", 100},
      {"entry value rounded half up", 7, 2, 123450, [](ScriptConsole&) {}, "  12.35", 123500},
      {"negative entry rounded half up", 7, 2, -123450, [](ScriptConsole&) {}, " -12.34",
       -123400},
      {"entry value keeps its trailing digits", 3, 0, 12345 * kCurrencyUnit,
       [](ScriptConsole&) {}, "345", 345 * kCurrencyUnit},
      {"Alt+R restores the entry", 7, 2, 55000, [](ScriptConsole& c) { c.Type("99").Alt('r'); },
       "   5.50", 55000},
      {"Alt+D zeroes", 7, 2, 55000, [](ScriptConsole& c) { c.Alt('d').Type("1"); }, "   0.01", 100},
      {"F7 zeroes", 7, 2, 55000, [](ScriptConsole& c) { c.Key(scan::kF7); }, "   0.00", 0},
      {"letters are ignored", 7, 2, 0, [](ScriptConsole& c) { c.Type("1a2"); }, "   0.12", 1200},
  };
  for (const Case& c : cases) {
    c.keys(*con);
    con->Key(scan::kEnter, 13);
    // The range is wide and includes negative amounts, so the check made on Enter does not refuse
    // a case by accident.
    const Currency value = Money(c.initial, c.width, c.decimals, 99999 * kCurrencyUnit,
                                 -99999 * kCurrencyUnit);
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(Field(c.width), c.shown) << c.name;
    EXPECT_EQ(code, exit_code::kEnter) << c.name;
    // The count is never reset, so this demands silence from all cases up to here, including
    // refused letters, surplus digits and points without room.
    EXPECT_EQ(con->beeps(), 0) << c.name;
    EXPECT_EQ(con->Pending(), 0u) << c.name;
  }
}

TEST_F(FieldEditorTest, MoneyTakesNoMoreWholeDigitsThanACurrencyHolds) {
  con->Type("12345678901234567890\r");
  // Fourteen digits times 10000 always fit in 64 bits, but fifteen may not: 999999999999999 times
  // 10000 is above INT64_MAX, about 9.22 times 10 to the 18th. The field has room for more, yet
  // typing stops after 12345678901234.
  EXPECT_EQ(Money(0, 30, 0, INT64_MAX, 0), 123456789012340000);
  EXPECT_EQ(Field(30), std::string(16, ' ') + "12345678901234");
}

TEST_F(FieldEditorTest, MoneyShowsThePictureWhileEditing) {
  con->Type("12.");
  EXPECT_THROW(Money(0, 7, 2), ScriptExhausted);
  EXPECT_EQ(Field(7), "  12.00");
  EXPECT_EQ(con->AttributeAt(kRow, kColumn), MakeAttribute(0, 7));
  // The cursor rests on the last of the seven cells, where the next digit will come in.
  EXPECT_EQ(con->cursorColumn(), kColumn + 6);
}

TEST_F(FieldEditorTest, MoneyEnterIsRangeChecked) {
  // A zone of 2 to 89: 1 is refused, 15 accepted; Up leaves out of range.
  con->Type("1\r5\r");
  // The first Enter is refused with a beep because 1 is below 2. The digit stays, so 5 makes it 15
  // and the second Enter is accepted.
  EXPECT_EQ(Money(0, 2, 0, 89 * kCurrencyUnit, 2 * kCurrencyUnit), 15 * kCurrencyUnit);
  EXPECT_EQ(con->beeps(), 1);
  con->Type("1").Key(scan::kUp);
  // Up skips the range check, so a caller that allows it can receive an amount outside the limits
  // and has to check for itself.
  EXPECT_EQ(Money(0, 2, 0, 89 * kCurrencyUnit, 2 * kCurrencyUnit), 1 * kCurrencyUnit);
  EXPECT_EQ(code, exit_code::kUp);
  EXPECT_EQ(con->beeps(), 1);
}

TEST_F(FieldEditorTest, MoneyBeepsOnOtherExtendedKeys) {
  // Home, Ins and Alt+X beep, one each. The typed x and tab are ignored silently, so the sound
  // depends on the kind of key and not on whether it is of use.
  con->Key(scan::kHome).Key(scan::kIns).Alt('x').Type("x\t").Type("\r");
  Money(0, 5, 0);
  EXPECT_EQ(con->beeps(), 3);
}

// --- IsValidDate -----------------------------------------------------------

TEST(IsValidDateTest, CalendarAndRange) {
  struct Case {
    // The date must be exactly ten characters with two-digit month and day: "01-05-95", "01-
    // 5-1995" and a trailing x all fail. Years run from 1901 to 2099, where every year divisible
    // by 4 is a leap year; the exceptions 1900 and 2100 lie just outside.
    const char* date;
    int16_t valid;
  } cases[] = {
      {"12-31-1995", 1}, {"02-29-1996", 1}, {"02-29-1995", 0}, {"02-29-2000", 1},
      {"02-28-1995", 1}, {"02-29-2096", 1}, {"02-29-2099", 0}, {"00-10-1995", 0},
      {"13-01-1995", 0}, {"12-00-1995", 0}, {"12-32-1995", 0}, {"04-31-1995", 0},
      {"04-30-1995", 1}, {"06-31-1995", 0}, {"09-30-1995", 1}, {"11-31-1995", 0},
      {"01-31-1995", 1}, {"08-31-1995", 1}, {"01-01-1901", 1}, {"12-31-1900", 0},
      {"12-31-2099", 1}, {"01-01-2100", 0}, {"  -  -    ", 0}, {"", 0},
      {"1 -15-1995", 0}, {"01- 5-1995", 0}, {"01-05-95", 0},   {"01-05-1995x", 0},
  };
  // A blank date gives 0 here although the masked editor accepts one on Enter, so a caller that
  // allows blank dates has to test for them separately.
  for (const Case& c : cases) EXPECT_EQ(IsValidDate(c.date), c.valid) << c.date;
}

}  // namespace
}  // namespace shiptab

// The mailing label set-up screen, driven by keys on the script console in a
// fresh directory: "LABELSET.DAT" made with the defaults on first use, the
// range of each field on Enter, values kept when left another way, F10 with
// its question, Escape, and the screen put back afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/label_setup_screen.h"
#include "desk/label_setup.h"
#include "desk_services/program_state.h"
#include "platform/dos_files.h"
#include "support/shot_console.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"
#include "terminal/keymap.h"
#include "terminal/script_console.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {
namespace {

// The 8 bytes of a set-up record.
std::string Record(int across, int lines, int width, int offset) {
  // Each value takes two bytes, low byte first, in the order of the arguments: Record(1, 6, 35, 0)
  // gives 1 0, 6 0, 35 0, 0 0.
  std::string bytes;
  for (int v : {across, lines, width, offset}) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
  }
  return bytes;
}

// Each test queues its keys first and then calls EditLabelSetup, which reads them from the script.
// The console keeps its screen shots and beep count across several calls within one test.
class LabelSetupTest : public TempDirTest {
 public:
  ProgramState state;

 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ResetProgramState(state);
    console_ = &seams_.UseConsole(std::make_unique<ShotConsole>());
  }
  void TearDown() override {
    seams_.Restore();
    ResetProgramState(state);
    TempDirTest::TearDown();
  }
  ShotConsole& keys() { return *console_; }
  void Enter() { console_->Key(scan::kEnter, 13); }
  void Esc() { console_->Key(scan::kEsc, 27); }
  void Down() { console_->Key(scan::kDown); }
  void F10() { console_->Key(scan::kF10); }
  // Empties the field being edited, so that the text typed next replaces the old value.
  void Clear() { console_->Alt('d'); }
  // A value of a field on a screen shot: 3 characters at column 50.
  static std::string ValueOn(const std::string& screen, int field) {
    // A screen row is 80 characters and a line end, hence 81. Field 1 is on row 4: 3 * 81 + 49 =
    // 292, the 50th character of that row.
    return screen.substr(static_cast<size_t>(3 + field - 1) * 81 + 49, 3);
  }

  TestSeams seams_;
  ShotConsole* console_ = nullptr;
};

TEST_F(LabelSetupTest, FirstUseWritesTheDefaultsBeforeTheScreenAndEscapeKeepsThem) {
  WriteText("UNDER THE BOX", 5, 20, 7);
  Esc();
  EditLabelSetup(state);
  EXPECT_EQ(ReadFile("LABELSET.DAT"), Record(1, 6, 35, 0));
  // One shot is taken per wait for a key, and Escape was the only key.
  ASSERT_EQ(console_->screens.size(), 1u);
  const std::string& shown = console_->screens[0];
  EXPECT_NE(shown.find("MAILING LABEL SETUP"), std::string::npos);
  EXPECT_NE(shown.find("Label Width in Characters (30-60):"), std::string::npos);
  EXPECT_NE(shown.find("F10 to Save  ESC)ape to Abort"), std::string::npos);
  EXPECT_EQ(ValueOn(shown, 1), "  1");
  EXPECT_EQ(ValueOn(shown, 2), "   ") << "a field shows its value once reached";
  EXPECT_EQ(console_->TextAt(5, 20, 13), "UNDER THE BOX") << "the screen is put back";
  EXPECT_EQ(ReadLabelSetup().labelsAcross.get(), 1);
}

struct RangeCase {
  int field;  // 1 to 4
  const char *tooHigh, *tooLow, *good;
  LabelSetup expected;
};

TEST_F(LabelSetupTest, EnterRefusesValuesOutsideEachFieldsRange) {
  // Builds the expected record in the order across, lines, width, offset; the cases change one
  // value each and keep the defaults 1, 6, 35, 0 for the others.
  auto setup = [](int a, int l, int w, int o) {
    LabelSetup s{};
    s.labelsAcross = static_cast<int16_t>(a);
    s.labelLines = static_cast<int16_t>(l);
    s.labelWidth = static_cast<int16_t>(w);
    s.leftOffset = static_cast<int16_t>(o);
    return s;
  };
  // The good value is the upper limit and the high one lies just above it, such as 12 and 13
  // lines. An offset of 0 is allowed, so its low value is a negative one, typed as "1-".
  const RangeCase cases[] = {
      {1, "5", "0", "4", setup(4, 6, 35, 0)},
      {2, "13", "4", "12", setup(1, 12, 35, 0)},
      {3, "61", "29", "60", setup(1, 6, 60, 0)},
      {4, "11", "1-", "10", setup(1, 6, 35, 10)},
  };
  for (const RangeCase& t : cases) {
    SCOPED_TRACE("field " + std::to_string(t.field));
    // Brings back the defaults; otherwise the 4 saved by the first case would still be there in
    // the second.
    std::remove("LABELSET.DAT");
    // The count runs on through all cases, so only the difference tells this case's two refusals.
    const int beeps = console_->beeps();
    for (int i = 1; i < t.field; ++i) Down();
    Clear();
    keys().Type(t.tooHigh);
    Enter();  // refused
    Clear();
    keys().Type(t.tooLow);
    Enter();  // refused
    Clear();
    keys().Type(t.good);
    Enter();  // accepted: on to the next field
    F10();
    keys().Type("y");
    EditLabelSetup(state);
    EXPECT_EQ(console_->beeps() - beeps, 2);
    const LabelSetup& e = t.expected;
    EXPECT_EQ(ReadFile("LABELSET.DAT"), Record(e.labelsAcross, e.labelLines, e.labelWidth,
                                               e.leftOffset));
    // No key left over means that the screen took the whole sequence, the answer to the question
    // included.
    EXPECT_EQ(console_->Pending(), 0u);
  }
}

TEST_F(LabelSetupTest, DownKeepsAValueOutOfRangeAndF10WritesIt) {
  Clear();
  keys().Type("5");
  Down();
  F10();
  keys().Type("y");
  EditLabelSetup(state);
  // 5 labels across is the value that Enter refuses in the test above; leaving the field with Down
  // skips that check.
  EXPECT_EQ(ReadFile("LABELSET.DAT"), Record(5, 6, 35, 0));
  EXPECT_EQ(console_->beeps(), 0);
}

TEST_F(LabelSetupTest, NoToTheQuestionGoesOnEditingAndEscapeKeepsTheFile) {
  // Visit 1: F10, N, then the next field is edited and saved.
  Clear();
  keys().Type("2");
  F10();
  keys().Type("n");
  Clear();
  keys().Type("8");
  F10();
  keys().Type("y");
  EditLabelSetup(state);
  EXPECT_EQ(ReadFile("LABELSET.DAT"), Record(2, 8, 35, 0));

  // Visit 2: changes, then Escape.
  Clear();
  keys().Type("3");
  Down();
  Clear();
  keys().Type("5");
  Esc();
  EditLabelSetup(state);
  EXPECT_EQ(ReadFile("LABELSET.DAT"), Record(2, 8, 35, 0));

  // Visit 3 shows the stored values.
  console_->screens.clear();
  // Moves to field 2, whose value is not drawn until it is reached; the second shot is therefore
  // the one to read it from.
  Down();
  Esc();
  EditLabelSetup(state);
  ASSERT_EQ(console_->screens.size(), 2u);
  EXPECT_EQ(ValueOn(console_->screens[0], 1), "  2");
  EXPECT_EQ(ValueOn(console_->screens[1], 2), "  8");
}

TEST_F(LabelSetupTest, ReadingWithoutAFileGivesTheDefaultsAndMakesNone) {
  const LabelSetup s = ReadLabelSetup();
  // Compares the raw bytes, which also checks that the structure is exactly as long as the 8-byte
  // record.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s), sizeof s), Record(1, 6, 35, 0));
  EXPECT_FALSE(DosFileExists(kLabelSetupFileName));
  WriteFile("LABELSET.DAT", "");  // a file without record 1
  EXPECT_EQ(ReadLabelSetup().labelWidth.get(), 35);
  // Leaving with Escape still stores the defaults, because they are written before the screen
  // waits for its first key.
  Esc();
  EditLabelSetup(state);
  EXPECT_EQ(ReadFile("LABELSET.DAT"), Record(1, 6, 35, 0));
}

}  // namespace
}  // namespace shiptab

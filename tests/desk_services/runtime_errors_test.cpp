// Run-time error recovery around printer requests (retry sends the failed
// request again whole and nothing before it; Escape closes the files and
// ends the program) and the warning box's place, colours and key wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "platform/failure.h"
#include "printing/printer_port.h"
#include "support/saved_areas.h"
#include "support/temp_dir.h"
#include "support/test_seams.h"
#include "terminal/console.h"
#include "terminal/script_console.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

// Scan codes for the scripted keys, passed to Key together with the character, such as 28 with 13
// or 1 with 27.
constexpr uint8_t kEnterScan = 28, kEscScan = 1;

// A script console that keeps a copy of the screen each time the program
// takes an event: the screen as the operator saw it when pressing the key.
class SnapshotConsole : public ScriptConsole {
 public:
  std::optional<InputEvent> PollInput() override {
    std::optional<InputEvent> event = ScriptConsole::PollInput();
    // Copied only when there is an event, and before the program can react to it, so a box that
    // closes on this key is still in the copy.
    if (event) seen.push_back(screen());
    return event;
  }
  // Text of `length` cells at a position of the last snapshot.
  std::string SeenText(int row, int column, int length) const {
    // Reads seen.back(), so at least one event must have been taken before this is called. Rows
    // and columns count from 1.
    std::string text;
    for (int c = column; c < column + length; ++c) text += static_cast<char>(seen.back().at(row, c).character);
    return text;
  }
  int SeenAttribute(int row, int column) const { return seen.back().at(row, column).attribute; }
  // Searches row by row, so text that runs over the end of a row is not found.
  bool SeenContains(const std::string& text) const {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (SeenText(row, 1, kScreenColumns).find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<ScreenBuffer> seen;
};

// Joins the pieces that take part in a recovery. A test arms the port to refuse a write, the
// handler on the printer channel shows the warning box on the scripted console, and the queued key
// decides between sending the request again and ending the program with ProgramExit. Keys must be
// queued before the print call, because the box waits for them inside it.
class RuntimeErrorTest : public TempDirTest {
 public:
  ProgramState state;

 protected:
  void SetUp() override {
    // The base class goes first, because the next line already uses its dir_.
    TempDirTest::SetUp();
    setenv("SHIPTAB_RECMGR_SOCKET", (dir_ / "recmgr.sock").c_str(), 1);
    script = &seams_.UseConsole(std::make_unique<SnapshotConsole>());
    port = &seams_.UsePrinterPort(std::make_unique<MemoryPrinterPort>());
    seams_.ResetPrinterChannel();
    // Installed after the channel reset, so that the channel the tests print through carries it.
    // It receives state because Escape has to close the files held there.
    InstallPrinterFailureHandler(state);
    ResetProgramState(state);
  }
  void TearDown() override {
    // Checked while the test's console is still in place, so a box that did not give back its
    // saved screen area fails the test that opened it.
    ExpectEverySavedAreaReleased();
    seams_.Restore();
    // Closes chart files a test left open before the base class finishes with the temporary
    // directory.
    ResetProgramState(state);
    unsetenv("SHIPTAB_RECMGR_SOCKET");
    TempDirTest::TearDown();
  }
  TestSeams seams_;
  SnapshotConsole* script = nullptr;
  MemoryPrinterPort* port = nullptr;
};

TEST_F(RuntimeErrorTest, ReturnRetriesTheFailedLineOnly) {
  struct Case { const char* name; size_t keptBeforeFailure; std::string expected; };
  const std::vector<Case> cases{
      {"nothing reached the printer", 0, "LINE 1\r\nLINE 2\r\nLINE 3\r\n"},
      {"part of the line reached it", 4, "LINE 1\r\nLINELINE 2\r\nLINE 3\r\n"},
  };
  for (const Case& c : cases) {
    port->Clear();
    // Taken as a starting point, so the check below counts the failures of this case alone.
    const int failuresBefore = port->failures();
    const std::string before = script->ScreenText();
    Printer().PrintLine("LINE 1");
    port->FailWrite(1, FailureKind::DeviceTimeout, c.keptBeforeFailure);
    script->Key(kEnterScan, 13);
    Printer().PrintLine("LINE 2");
    Printer().PrintLine("LINE 3");
    EXPECT_EQ(port->bytes(), c.expected) << c.name;
    EXPECT_EQ(port->failures() - failuresBefore, 1) << c.name;
    EXPECT_EQ(script->Pending(), 0u) << c.name << ": the key was read";
    EXPECT_EQ(script->ScreenText(), before) << c.name << ": the screen under the box is back";
  }
}

TEST_F(RuntimeErrorTest, RetryKeepsTheColumnOfTheFailedRequest) {
  Printer().PrintText(std::string(50, 'a'));
  port->FailWrite(1, FailureKind::PrinterOutOfPaper, 10);
  script->Type("x");  // any key but Escape continues
  Printer().PrintText(std::string(40, 'b'));
  // After 50 characters the default width of 80 leaves 30 columns, so the request breaks after 30
  // and carries 10 over. If the 10 bytes kept by the port had moved the column, the retry would
  // break after 20 instead.
  const std::string request = std::string(30, 'b') + "\r\n" + std::string(10, 'b');
  EXPECT_EQ(port->bytes(), std::string(50, 'a') + std::string(10, 'b') + request);
  EXPECT_EQ(Printer().column(), 10);
}

// A port that refuses its first `failures` writes.
class StubbornPort : public PrinterPort {
 public:
  explicit StubbornPort(int failures) : left_(failures) {}
  void Write(std::string_view bytes) override {
    // The refusal comes before the append, so a refused write leaves nothing in bytes_.
    if (left_ > 0) {
      --left_;
      throw PlatformFailure(FailureKind::DeviceFault);
    }
    bytes_.append(bytes);
  }
  void Close() override {}
  std::string bytes_;

 private:
  int left_;
};

TEST_F(RuntimeErrorTest, RetriesAsOftenAsNeeded) {
  auto stubborn = std::make_unique<StubbornPort>(3);
  // Ownership moves to seams_ on the next line, so the plain pointer is taken first in order to
  // read bytes_ later.
  StubbornPort* raw = stubborn.get();
  seams_.UsePrinterPort(std::move(stubborn));
  // One key for each of the three refusals; the fourth write succeeds. An empty queue at the end
  // shows that the box came up exactly three times.
  script->Key(kEnterScan, 13).Key(kEnterScan, 13).Type(" ");
  Printer().FormFeed();
  EXPECT_EQ(raw->bytes_, "\f");
  EXPECT_EQ(script->Pending(), 0u);
}

TEST_F(RuntimeErrorTest, MessageBoxShowsTheFailureAndTheTwoChoices) {
  port->FailWrite(1, FailureKind::DeviceTimeout);
  script->Key(kEnterScan, 13);
  Printer().PrintLine("LINE");
  // One key gives one snapshot, so the checks below read the box as it stood when that key was
  // taken.
  ASSERT_EQ(script->seen.size(), 1u);
  // Three lines of at most 47 characters: W 53, L 13.5 -> 14, T 8; lines
  // from row 10, column 18; the prompt on row 14, column 26.
  EXPECT_EQ(script->SeenText(10, 18, 41), "Device timeout-Reset Printer to Continue!");
  EXPECT_EQ(script->SeenText(11, 18, 47), "Press ESCAPE to Exit Program and Return to DOS.");
  EXPECT_EQ(script->SeenText(12, 18, 44), "Press RETURN to Attempt to Continue Program.");
  EXPECT_TRUE(script->SeenContains("- Press Any Key to Continue -"));
  EXPECT_EQ(port->bytes(), "LINE\r\n");
}

// Needs no fixture, because the line follows from the failure's kind alone. The timeout, fault and
// out-of-paper kinds get the reset request, and the other kinds listed keep their plain message.
TEST(RuntimeErrorFirstLineTest, PrinterFailuresAskForAReset) {
  struct Case { FailureKind kind; const char* line; };
  for (const Case& c : std::vector<Case>{
           {FailureKind::DeviceTimeout, "Device timeout-Reset Printer to Continue!"},
           {FailureKind::DeviceFault, "Device fault-Reset Printer to Continue!"},
           {FailureKind::PrinterOutOfPaper, "Printer out of paper-Reset Printer to Continue!"},
           {FailureKind::DiskFull, "Disk full"},
           {FailureKind::DeviceUnavailable, "Device unavailable"},
           {FailureKind::ArithmeticOverflow, "Arithmetic overflow error"}}) {
    EXPECT_EQ(RuntimeErrorFirstLine(PlatformFailure(c.kind)), c.line);
  }
}

TEST_F(RuntimeErrorTest, EscapeClosesEveryFileAndEndsTheProgram) {
  // Opened so that the isOpen checks after the exit have something to prove.
  OpenChartFiles(state.chartFiles, state.zoneTable, state.shipperNumber, state.canadianZoneTable,
                 state.settings);
  // Puts text outside the box on the screen, so that the blank rows checked at the end show a real
  // clearing and not a screen that was empty from the start.
  WriteText("SOMETHING ON SCREEN", 3, 5, 7);
  port->FailWrite(1, FailureKind::PrinterOutOfPaper);
  script->Key(kEscScan, 27);
  int exitCode = -1;
  try {
    Printer().PrintLine("LINE 1");
    // Not reached when Escape works, because ProgramExit leaves the first PrintLine. If both calls
    // return, FAIL reports it.
    Printer().PrintLine("LINE 2");
    FAIL() << "the program did not end";
  } catch (const ProgramExit& exit) {
    exitCode = exit.exitCode();
  }
  EXPECT_EQ(exitCode, kRuntimeFailureExitCode);
  EXPECT_EQ(port->bytes(), "") << "nothing after the failed request is sent";
  // Asks for at least one close and not an exact number, so closing the port more than once is
  // accepted.
  EXPECT_GE(port->closes(), 1) << "the printer port is let go";
  EXPECT_FALSE(state.chartFiles.zones.isOpen());
  EXPECT_FALSE(state.chartFiles.canadianZones.isOpen());
  EXPECT_FALSE(state.chartFiles.rates.isOpen());
  EXPECT_FALSE(state.chartFiles.settings.isOpen());
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(script->RowText(row), std::string(80, ' ')) << "row " << row << " is not clear";
  }
}

// A std::logic_error is not a PlatformFailure, so there is no box and no retry: no key is queued
// and the callable runs once. The last check shows that a successful call hands its result back.
TEST_F(RuntimeErrorTest, OtherExceptionsPassThroughUntouched) {
  int runs = 0;
  EXPECT_THROW(HandleRuntimeError(state, [&] {
                 ++runs;
                 throw std::logic_error("not a platform failure");
               }),
               std::logic_error);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(HandleRuntimeError(state, [] { return 42; }), 42);
}

TEST_F(RuntimeErrorTest, WarningBoxPlaceAndColours) {
  struct Case {
    const char* name;
    bool colourMonitor;
    std::vector<std::string> lines;  // numbered from 1
    // With w the longest line plus 6, left is (80 - w) / 2, right is left + w and top is (19 -
    // count) / 2, with halves going to the even number. For w 17, 31.5 gives 32 and right is 49;
    // for two lines, 8.5 gives 8.
    int top, left, right;
    // Text columns by line, with line i at index i - 1. Each is left + 3 plus half the difference
    // to the longest line: in the three-line case "AB" is 12 shorter than the longest, so it
    // starts at 30 + 3 + 6 = 39.
    std::vector<int> lineColumns;
  };
  const std::vector<Case> cases{
      // longest 11 ("- WARNING -"): w 17, L (63 / 2) -> 32, T (17 / 2) -> 8.
      {"short lines, colour", true, {"", "title", "ABCDEFGHIJ"}, 8, 32, 49, {35, 35}},
      // longest 13: w 19, L 30.5 -> 30; "- WARNING -" offset 1.
      {"longer line, monochrome", false, {"", "", "ABCDEFGHIJKLM"}, 8, 30, 49, {34, 33}},
      // longest 14: offset 1.5 -> 2; three lines: T 8.
      {"three lines", true, {"", "", "ABCDEFGHIJKLMN", "AB"}, 8, 30, 50, {35, 33, 39}},
      // one line: T 9.
      {"one line", false, {"", "anything"}, 9, 32, 49, {35}},
  };
  for (const Case& c : cases) {
    SetOption(state.settings, OptionFlag::ColorMonitor, c.colourMonitor);
    // Element 0 is a placeholder that is not shown, so three elements make two lines.
    const int count = static_cast<int>(c.lines.size()) - 1;
    std::vector<std::string> lines = c.lines;
    const int beepsBefore = script->beeps();
    const std::string before = script->ScreenText();
    script->Key(kEnterScan, 13);
    ShowWarningBox(state, lines, count);
    EXPECT_EQ(lines[1], "- WARNING -") << c.name << ": line 1 is replaced";
    EXPECT_EQ(script->beeps(), beepsBefore + 1) << c.name;
    EXPECT_EQ(script->ScreenText(), before) << c.name << ": the screen is restored";

    const int box = c.colourMonitor ? MakeAttribute(4, 7) : MakeAttribute(0, 7);
    const int shadow = c.colourMonitor ? MakeAttribute(8, 0) : MakeAttribute(7, 0);
    // The box has a border row above and below the text: top 8 with two lines puts the bottom
    // border on row 11.
    const int bottom = c.top + count + 1;
    EXPECT_EQ(script->SeenAttribute(c.top, c.left), box) << c.name << ": top-left corner";
    EXPECT_EQ(script->SeenAttribute(bottom, c.right), box) << c.name << ": bottom-right corner";
    // Attribute 7 just outside the corner, together with the box attribute on it, pins the edge to
    // this exact column.
    EXPECT_EQ(script->SeenAttribute(c.top, c.left - 1), 7) << c.name << ": left of the box";
    EXPECT_EQ(script->SeenAttribute(c.top - 1, c.left), 7) << c.name << ": above the box";
    EXPECT_EQ(script->SeenAttribute(bottom + 1, c.right), shadow) << c.name << ": shadow";
    for (int i = 1; i <= count; ++i) {
      const std::string& line = lines[static_cast<size_t>(i)];
      const int column = c.lineColumns[static_cast<size_t>(i - 1)];
      EXPECT_EQ(script->SeenText(c.top + i, column, static_cast<int>(line.size())), line)
          << c.name << ": line " << i;
      // A blank just before the text shows that the line does not start further left.
      EXPECT_EQ(script->SeenText(c.top + i, column - 1, 1), " ") << c.name << ": line " << i;
      // The title has its own attribute on both kinds of monitor, unlike the border, which follows
      // the monitor option.
      EXPECT_EQ(script->SeenAttribute(c.top + i, column),
                i == 1 ? MakeAttribute(4, 7) : MakeAttribute(0, 7))
          << c.name << ": colour of line " << i;
    }
  }
}

TEST_F(RuntimeErrorTest, WarningBoxWaitsForAKeyNotAClickAndRestoresTheScreen) {
  // Lies inside the box, which for these lines covers rows 8 to 11 and columns 32 to 49, so a
  // missing restore would show.
  WriteText("UNDER THE BOX", 9, 33, 7);
  const std::string before = script->ScreenText();
  // With only a click queued, the box takes it, goes on waiting and runs the script dry, which is
  // what raises ScriptExhausted.
  script->Click(40, 9);
  EXPECT_THROW(ShowWarningBox(state, std::vector<std::string>{"", "", "MESSAGE"}, 2), ScriptExhausted)
      << "a click does not close the box";
  EXPECT_EQ(script->ScreenText(), before) << "restored also when the wait ends by an exception";

  script->Click(40, 9).Key(kEnterScan, 13);
  ShowWarningBox(state, std::vector<std::string>{"", "", "MESSAGE"}, 2);
  // "MESSAGE" is four shorter than the title, so it starts two columns in: 32 + 3 + 2 = 37.
  EXPECT_EQ(script->SeenText(10, 37, 7), "MESSAGE") << "the box was up when the key came";
  EXPECT_EQ(script->ScreenText(), before);
  // Row 8, column 32 is the box's top-left corner, and row 12 in the next check is the shadow row
  // below the bottom border. Attributes are checked separately because ScreenText compares the
  // text.
  EXPECT_EQ(script->AttributeAt(8, 32), 7) << "attributes under the box are back";
  EXPECT_EQ(script->AttributeAt(12, 40), 7) << "attributes under the shadow are back";
  EXPECT_EQ(script->Pending(), 0u);
}

}  // namespace
}  // namespace shiptab

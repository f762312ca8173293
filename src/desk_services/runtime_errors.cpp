// The run-time failure report, the orderly end after Escape, and the
// warning box.
#include "desk_services/runtime_errors.h"

#include <algorithm>

#include "desk/chart_records.h"
#include "desk_services/data_files.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "ui/dialogs.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

constexpr int kEscapeScanCode = 1;

// value / 2 rounded to the nearest integer, halves to even.
int HalfRoundedToEven(int value) {
  int floorHalf = value >= 0 ? value / 2 : -((-value + 1) / 2);
  if (value % 2 != 0 && floorHalf % 2 != 0) ++floorHalf;  // x.5: take the even neighbour
  return floorHalf;
}

// Puts the screen under a box back when it goes out of scope, also when
// waiting for the key ends by an exception.
struct AreaRestorer {
  WindowRecord& box;
  ~AreaRestorer() { RestoreWindowArea(box); }
};

}  // namespace

std::string RuntimeErrorFirstLine(const PlatformFailure& failure) {
  std::string line = failure.description();
  if (IsPrinterFailure(failure.kind())) line += kResetPrinterSuffix;
  return line;
}

void ReportRuntimeFailure(ProgramState& state, const PlatformFailure& failure) {
  // A table numbered from 1, as the dialogs take it.
  const std::vector<std::string> lines = {"", RuntimeErrorFirstLine(failure), kExitProgramLine,
                                          kContinueProgramLine};
  const int key = ShowMessageWaitKey(lines, 3);
  if (key != kEscapeScanCode) return;
  ClearScreen();
  CloseEveryFile(state);
  throw ProgramExit(kRuntimeFailureExitCode);
}

void InstallPrinterFailureHandler(ProgramState& state) {
  Printer().SetFailureHandler(
      [&state](const PlatformFailure& failure) { ReportRuntimeFailure(state, failure); });
}

void ShowWarningBox(const ProgramState& state, std::vector<std::string>& lines, int count) {
  Beep();
  if (lines.size() < 2) lines.resize(2);
  lines[1] = "- WARNING -";
  // Lines 1 to count; a line past the end of the table is empty.
  std::vector<std::string> shown;
  for (int i = 1; i <= count; ++i) {
    shown.push_back(static_cast<size_t>(i) < lines.size() ? lines[static_cast<size_t>(i)] : "");
  }
  int longest = 0;
  for (const std::string& line : shown) longest = std::max(longest, static_cast<int>(line.size()));

  const int width = longest + 6;
  const int left = HalfRoundedToEven(80 - width);
  const int top = HalfRoundedToEven(19 - count);
  const bool colour = IsColorMonitor(state.settings);

  WindowRecord box;
  InitWindowRecord(box);
  box.top = static_cast<int16_t>(top);
  box.bottom = static_cast<int16_t>(top + count + 1);
  box.left = static_cast<int16_t>(left);
  box.right = static_cast<int16_t>(left + width);
  box.frameAttribute = colour ? MakeAttribute(4, 7) : MakeAttribute(0, 7);
  box.interiorAttribute = box.frameAttribute;
  box.shadowAttribute = colour ? MakeAttribute(8, 0) : MakeAttribute(7, 0);
  box.savedArea = SaveWindowArea(box);
  AreaRestorer restorer{box};
  DrawWindow(box);

  for (int i = 1; i <= count; ++i) {
    const std::string& line = shown[static_cast<size_t>(i - 1)];
    const int column = left + 3 + HalfRoundedToEven(longest - static_cast<int>(line.size()));
    WriteText(line, top + i, column, i == 1 ? MakeAttribute(4, 7) : MakeAttribute(0, 7));
  }

  // Any key on the keyboard; mouse buttons do not count.
  std::string keyText;
  for (;;) {
    WaitKeyOrMouse(box, keyText);
    if (!keyText.empty()) break;
    if (ButtonReported(box)) WaitMouseRelease();
  }
}

void ShowWarningBox(const ProgramState& state, std::vector<std::string>&& lines, int count) {
  std::vector<std::string> table = std::move(lines);
  ShowWarningBox(state, table, count);
}

}  // namespace shiptab

// ShowMessageWaitKey and ShowMessageBriefly: the grey-on-red message boxes.
#include <algorithm>

#include "terminal/console.h"
#include "ui/dialogs.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

// Puts up a box of text lines in the middle of the screen and takes it down again, after a key or
// after a pause. Both functions pick the lines, size the box from them, save the covered area and
// then draw. The saved area must be in the record before the guard is made and before anything is
// drawn.
constexpr int kBrieflyMilliseconds = 1000;
const char* const kPressAnyKey = "- Press Any Key to Continue -";
// The prompt's 29 characters fill columns 26 to 54, the middle of an 80-column row, whatever the
// box's width.
constexpr int kPromptColumn = 26;

// Lines 1 to `count` of the table; lines past its end are left out.
std::vector<std::string> LinesOf(const std::vector<std::string>& lines, int count) {
  std::vector<std::string> shown;
  for (int i = 1; i <= count && static_cast<size_t>(i) < lines.size(); ++i)
    shown.push_back(lines[static_cast<size_t>(i)]);
  return shown;
}

int Longest(const std::vector<std::string>& lines) {
  size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  return static_cast<int>(longest);
}

// A message box's record: grey on red, double frame, dark shadow.
WindowRecord MessageBox(int top, int left, int bottom, int right) {
  WindowRecord box;
  // Defaults first: the assignments below replace part of them.
  InitWindowRecord(box);
  box.top = static_cast<int16_t>(top);
  box.left = static_cast<int16_t>(left);
  box.bottom = static_cast<int16_t>(bottom);
  box.right = static_cast<int16_t>(right);
  box.frameStyle = 2;
  box.frameAttribute = MakeAttribute(7, 4);
  box.interiorAttribute = MakeAttribute(7, 4);
  box.shadowAttribute = MakeAttribute(8, 0);
  return box;
}

struct Restorer {
  WindowRecord& area;
  // Gives the screen back when drawing or waiting throws.
  ~Restorer() { RestoreWindowArea(area); }
};

}  // namespace

int16_t ShowMessageWaitKey(const std::vector<std::string>& lines, int count) {
  const std::vector<std::string> shown = LinesOf(lines, count);
  const int n = static_cast<int>(shown.size());
  // At least the prompt's 29 characters, so that short lines still leave room for it.
  const int width = std::max(Longest(shown), 29) + 6;
  const int left = widget::HalfRoundedEven(80 - width), top = widget::HalfRoundedEven(19 - n);
  // With 3 lines and top 8, bottom is 16: text on rows 10 to 12, the prompt on row 14, a blank row
  // between them.
  const int bottom = top + n + 5;
  WindowRecord box = MessageBox(top, left, bottom, width + left + 1);
  box.savedArea = SaveWindowArea(box);
  Restorer restorer{box};
  DrawWindow(box);
  for (int i = 1; i <= n; ++i)
    WriteText(shown[static_cast<size_t>(i - 1)], top + i + 1, left + 4, MakeAttribute(7, 4));
  WriteText(kPressAnyKey, bottom - 2, kPromptColumn, MakeAttribute(4, 7));

  widget::WaitKey(box);
  const int16_t scanCode = box.scanCode;
  RestoreWindowArea(box);
  return scanCode;
}

void ShowMessageBriefly(const std::vector<std::string>& lines, int count) {
  const std::vector<std::string> shown = LinesOf(lines, count);
  const int n = static_cast<int>(shown.size());
  const int width = Longest(shown) + 6;
  const int left = widget::HalfRoundedEven(80 - width), top = widget::HalfRoundedEven(19 - n);
  // No prompt here, so the rows inside hold the text alone: 3 lines with top 8 give bottom 12 and
  // text on rows 9 to 11.
  WindowRecord box = MessageBox(top, left, top + n + 1, width + left);
  box.savedArea = SaveWindowArea(box);
  Restorer restorer{box};
  DrawWindow(box);
  for (int i = 1; i <= n; ++i)
    WriteText(shown[static_cast<size_t>(i - 1)], top + i, left + 4, MakeAttribute(7, 4));

  Console& console = ActiveConsole();
  console.Flush();
  console.Pause(kBrieflyMilliseconds);
  RestoreWindowArea(box);
}

}  // namespace shiptab

// InputBox: a box with a title, explanatory lines and one field (text, date
// or phone number) edited with the field editors.
#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "ui/dialogs.h"
#include "ui/field_editor.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

// Each mask doubles as a request: a caller passes it as the initial value to choose that editor in
// InputBox.
const char* const kDateMask = "19-39-2999";
const char* const kPhoneMask = "(999) 999-9999";
constexpr int kTop = 9, kBottom = 19, kTitleRow = 10, kFieldRow = 14;

// Must keep the MM-DD-YYYY form with leading zeros, because InputBox compares the caller's value
// with it character by character.
std::string TodayText() {
  const CalendarDate d = Today();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.month, d.day, d.year);
  return text;
}

// Puts the covered screen back even when an editor is left by an exception, such as a script
// console running out of input.
struct Restorer {
  WindowRecord& area;
  ~Restorer() { RestoreWindowArea(area); }
};

}  // namespace

void InputBox(const std::vector<std::string>& lines, std::string& value, int length) {
  length = std::max(length, 0);
  // Lines 1 to 6; absent ones are empty.
  std::vector<std::string> line(7);
  for (size_t i = 1; i <= 6 && i < lines.size(); ++i) line[i] = lines[i];
  int width = length;
  for (size_t i = 1; i <= 6; ++i) width = std::max(width, static_cast<int>(line[i].size()));

  WindowRecord box;
  InitWindowRecord(box);
  const int left = widget::HalfRoundedEven(74 - width);
  box.top = kTop;
  box.bottom = kBottom;
  box.left = static_cast<int16_t>(left);
  box.right = static_cast<int16_t>(left + width + 6);
  box.frameStyle = 2;
  box.frameAttribute = MakeAttribute(4, 7);
  box.interiorAttribute = MakeAttribute(4, 7);
  box.shadowAttribute = MakeAttribute(8, 0);
  box.savedArea = SaveWindowArea(box);
  Restorer restorer{box};
  DrawWindow(box);

  const int column = left + 4;
  const int titleLead = (width - static_cast<int>(line[1].size())) / 2;
  WriteText(std::string(static_cast<size_t>(std::max(titleLead, 0)), ' ') + line[1], kTitleRow,
            column, MakeAttribute(6, 7));
  const int rows[] = {0, 0, 11, 12, 16, 17, 18};
  for (size_t i = 2; i <= 6; ++i) WriteText(line[i], rows[i], column, MakeAttribute(4, 7));

  WindowRecord field = box;
  field.top = kFieldRow - 1;
  field.bottom = kFieldRow + 1;
  field.left = static_cast<int16_t>(column - 1);
  field.right = static_cast<int16_t>(column + length);
  field.frameStyle = 1;
  field.frameAttribute = MakeAttribute(14, 7);
  field.interiorAttribute = MakeAttribute(3, 0);
  field.shadowAttribute = 0;
  DrawWindow(field);

  int16_t exitCode = 0;
  if (value == kDateMask) {
    value.clear();
    EditMaskedField(exit_flag::kEnter, value, {.row = kFieldRow, .column = column}, case_mode::kDate,
                    exitCode, kDateMask, kLeftInReverse);
  } else if (value == TodayText()) {
    EditMaskedField(exit_flag::kEnter, value, {.row = kFieldRow, .column = column}, case_mode::kDate,
                    exitCode, kDateMask, kLeftInReverse);
  } else if (value == kPhoneMask) {
    value.clear();
    EditMaskedField(exit_flag::kEnter, value, {.row = kFieldRow, .column = column}, 0, exitCode, kPhoneMask,
                    kLeftInReverse);
  } else {
    EditText(exit_flag::kEnter, length, value, {.row = kFieldRow, .column = column}, case_mode::kUpper,
             exitCode, kLeftInReverse);
  }
  RestoreWindowArea(box);
}

}  // namespace shiptab

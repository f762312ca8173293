// AskYesNo: the yes/no question on the bottom line of the screen.
#include <algorithm>

#include "ui/dialogs.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {
constexpr int kQuestionRow = 25;
constexpr int kQuestionAttribute = 14;  // yellow on black
}  // namespace

int16_t AskYesNo(const std::string& question) {
  SavedScreen screen;

  const std::string text = question + " (Y/N)?";
  const int lead = std::max(40 - widget::HalfRoundedEven(static_cast<int>(text.size())), 0);
  WriteText(widget::FitTo(std::string(static_cast<size_t>(lead), ' ') + text, 80), kQuestionRow,
            1, kQuestionAttribute);
  const std::string answer = WaitForValidKey("YN|`");

  screen.Restore();
  return answer == "Y" ? 1 : 0;
}

}  // namespace shiptab

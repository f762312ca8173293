// The tagging list screen.
#include "ui/tagging_list.h"

#include "ui/lists.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {

// Draws the guide window in a fixed place, with only its bottom row chosen by the caller. The old
// cells are not saved, so the caller must deal with what was there.
void DrawTaggingListWindow(int16_t bottom, const char* title, std::initializer_list<GuideLine> guide,
                           int16_t firstKeyRow, const char* const (&actions)[3]) {
  WindowRecord window;
  InitWindowRecord(window);
  window.top = 13;
  window.bottom = bottom;
  window.left = 35;
  window.right = 80;
  window.frameAttribute = MakeAttribute(4, 7);
  window.interiorAttribute = MakeAttribute(4, 7);
  window.shadowAttribute = MakeAttribute(8, 7);
  DrawWindow(window);

  // Text has to follow DrawWindow, which blanks the interior.
  WriteText(title, 14, 43, MakeAttribute(10, 7));
  for (const GuideLine& line : guide) WriteText(line.text, line.row, line.column, MakeAttribute(line.foreground, 7));
  // Each label is 12 characters long, so from column 37 it ends at 48 and the action text starts
  // at 49.
  const char* const keys[] = {"SPACE BAR - ", "RETURN    - ", "ESC)ape   - "};
  for (int i = 0; i < 3; ++i) {
    const auto row = static_cast<int16_t>(firstKeyRow + i);
    WriteText(keys[i], row, 37, MakeAttribute(14, 7));
    WriteText(actions[i], row, 49, MakeAttribute(0, 7));
  }
}

// The right border at column 31 keeps the list clear of the guide window, which starts at 35;
// `left` must stay below 31.
bool RunTaggingList(int16_t left, const std::vector<std::string>& items, std::vector<int16_t>& tags) {
  WindowRecord list;
  InitWindowRecord(list);
  list.top = 1;
  list.bottom = 24;
  list.left = left;
  list.right = 31;
  list.interiorAttribute = MakeAttribute(4, 0);
  list.itemHotKeyAttribute = MakeAttribute(4, 7);
  list.frameAttribute = MakeAttribute(6, 0);
  list.shadowAttribute = MakeAttribute(8, 0);
  list.itemNumber = 1;
  PickList(list, items, tags, {"\r", "\x1b"});
  // The ending key is read from the list's record: Enter leaves 13 and gives true, Esc gives
  // false.
  return list.character == 13;
}

}  // namespace shiptab

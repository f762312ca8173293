// The tagging list screen shared by the label selection and the billing
// history: a pick list of one column down the left of the screen, where the
// space bar tags lines and RETURN or ESCAPE ends, and the window beside it
// that says what the list is for and what the keys do. Draws on the active
// console only; relies on the pick list and window primitives.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace shiptab {

// A line of the window's guide text, in `foreground` on grey.
struct GuideLine {
  const char* text;
  int16_t row;
  int16_t column;
  int16_t foreground;
};

// Draws the window beside a tagging list: rows 13 to `bottom`, columns 35 to
// 80, red on grey with a shadow; `title` on row 14 from column 43 in light
// green; the guide lines; then, from `firstKeyRow`, the rows "SPACE BAR - ",
// "RETURN    - " and "ESC)ape   - " (yellow, column 37) each followed by
// what it does (black, column 49).
void DrawTaggingListWindow(int16_t bottom, const char* title, std::initializer_list<GuideLine> guide,
                           int16_t firstKeyRow, const char* const (&actions)[3]);

// Runs the tagging pick list over `items` (element 0 not read) in the box of
// rows 1 to 24 and columns `left` to 31, with item 1 highlighted; `tags`
// receives the tags. Returns true when RETURN ended it, false for ESCAPE or
// the right mouse button.
bool RunTaggingList(int16_t left, const std::vector<std::string>& items, std::vector<int16_t>& tags);

}  // namespace shiptab

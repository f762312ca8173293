// SelectionBox: a centred title box above a centred list with a scroll bar;
// the operator picks one entry. Saves the whole screen and restores it.
#include <algorithm>

#include "ui/input.h"
#include "ui/lists.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"

namespace shiptab {

namespace {

// Up to four title lines fill rows 2 to 5, which puts the list's border on row 6 and its first
// item on row 7.
constexpr int kListTop = 6, kFirstItemRow = 7, kLowestBottom = 24;

// Scroll state of the list: `first` is the item on the top row and `current` the highlighted one.
// Code that moves `current` beyond the visible rows must call Reveal before the next drawing.
struct Selection {
  std::vector<std::string> items;  // from 1; element 0 unused
  int count = 0;
  int rows = 0;  // visible item rows
  int first = 1, current = 1;

  // Scrolls by the least amount that shows the current item: with 17 rows and first at 1, moving
  // to item 18 makes first 2.
  void Reveal() {
    if (current < first) first = current;
    if (rows > 0 && current > first + rows - 1) first = current - rows + 1;
  }
};

void DrawItems(const WindowRecord& box, const Selection& s, int width) {
  for (int i = 0; i < s.rows; ++i) {
    const int item = s.first + i;
    // Rows past the last item are written too, with empty text, so nothing from an earlier drawing
    // stays there.
    const bool shown = item <= s.count;
    const int attribute =
        shown && item == s.current ? box.highlightAttribute : box.interiorAttribute;
    WriteText(widget::FitTo(shown ? s.items[static_cast<size_t>(item)] : "", width),
              kFirstItemRow + i, box.left + 2, attribute);
  }
  int16_t position = static_cast<int16_t>(s.current);
  // ScrollBar takes a set left button as a press at the record's last mouse position and would
  // start its own input loop. The copy with the button cleared makes it return after drawing.
  WindowRecord still = box;
  still.leftButton = 0;  // drawing only
  ScrollBar(still, scroll_edge::kRight, s.count, position);
}

// Acts on a key; returns false when the box ends (Enter or Esc).
bool OnKey(Selection& s, const std::string& key, int16_t& result) {
  if (key == "\r") {
    // Enter on an empty list still ends the box, but the caller's result keeps its value.
    if (s.count > 0) result = static_cast<int16_t>(s.current);
    return false;
  }
  if (key == "\x1b") return false;
  // One row of the old view stays visible: 17 rows page by 16 items.
  const int page = std::max(s.rows - 1, 1);
  switch (widget::ScanOf(key)) {
    case scan::kUp: s.current = std::max(1, s.current - 1); break;
    // The lower limit of 1 for the count keeps `current` at 1 when the list is empty.
    case scan::kDown: s.current = std::min(std::max(s.count, 1), s.current + 1); break;
    case scan::kHome: s.current = 1; break;
    case scan::kEnd: s.current = std::max(s.count, 1); break;
    case scan::kPgUp: s.current = std::max(1, s.current - page); break;
    case scan::kPgDn: s.current = std::min(std::max(s.count, 1), s.current + page); break;
    default: Beep(); break;
  }
  s.Reveal();
  return true;
}

// The title box: lines 1 to 4 of the titles, the first centred in the
// paint colour, the others from the left in the title-line colour.
void DrawTitleBox(const WindowRecord& record, const std::vector<std::string>& titles, int longest, int count) {
  WindowRecord titleBox = record;
  titleBox.top = 1;
  titleBox.bottom = static_cast<int16_t>(std::min(count + 9, kLowestBottom));
  titleBox.left = static_cast<int16_t>((80 - longest) / 2 - 3);
  titleBox.right = static_cast<int16_t>(titleBox.left + longest + 5);
  titleBox.frameAttribute = record.titleBoxFrameAttribute;
  titleBox.frameStyle = record.titleBoxFrameStyle;
  DrawWindow(titleBox);
  for (size_t i = 0; i < titles.size(); ++i) {
    const int lead = i == 0 ? (longest - static_cast<int>(titles[i].size())) / 2 : 0;
    WriteText(std::string(static_cast<size_t>(lead), ' ') + titles[i], 2 + static_cast<int>(i),
              titleBox.left + 2, i == 0 ? record.paintAttribute : record.titleLinesAttribute);
  }
}

// The list box under the title box, drawn without a shadow.
WindowRecord DrawListBox(const WindowRecord& record, int count, int longestItem) {
  WindowRecord listBox = record;
  listBox.top = kListTop;
  listBox.bottom = static_cast<int16_t>(std::min(count + 7, kLowestBottom));
  listBox.left = static_cast<int16_t>((80 - longestItem) / 2 - 2);
  listBox.right = static_cast<int16_t>(listBox.left + longestItem + 4);
  listBox.shadowAttribute = 0;
  DrawWindow(listBox);
  return listBox;
}

// Acts on the mouse event in `listBox`; returns false when the box ends,
// with `key` "\x1b" (the right button) or "\r" (a click on the current item).
bool OnMouse(Selection& s, WindowRecord& listBox, std::string& key, int16_t& result) {
  if (listBox.rightButton != 0) {
    WaitMouseRelease();
    key = "\x1b";
    return false;
  }
  const int column = listBox.scanCode, row = listBox.character;
  if (OnScrollBar(listBox, scroll_edge::kRight, column, row)) {
    int16_t position = static_cast<int16_t>(s.current);
    ScrollBar(listBox, scroll_edge::kRight, s.count, position);
    s.current = std::clamp<int>(position, 1, std::max(s.count, 1));
    s.Reveal();
    return true;
  }
  WaitMouseRelease();
  const int item = s.first + row - kFirstItemRow;
  const bool onItem = row >= kFirstItemRow && row < kFirstItemRow + s.rows && column > listBox.left &&
                      column < listBox.right && item <= s.count;
  if (!onItem) return true;
  if (item == s.current) {
    result = static_cast<int16_t>(item);
    key = "\r";
    return false;
  }
  s.current = item;
  return true;
}

// What the record tells the caller afterwards: the ending key, no buttons,
// the whole screen, the paint and title-box frame colours cleared.
void ReportEnd(WindowRecord& record, bool chosen) {
  record.scanCode = chosen ? scan::kEnter : scan::kEsc;
  record.character = chosen ? 13 : 27;
  record.shiftState = 0;
  record.leftButton = 0;
  record.rightButton = 0;
  record.top = 1;
  record.left = 1;
  record.bottom = 25;
  record.right = 80;
  record.paintAttribute = 0;
  record.titleBoxFrameAttribute = 0;
}

}  // namespace

void SelectionBox(WindowRecord& record, const std::vector<std::string>& titleLines,
                  const std::vector<std::string>& items, int16_t& result) {
  Selection s;
  s.items.push_back("");
  int longestItem = 0;
  for (size_t i = 1; i < items.size() && !items[i].empty(); ++i) {
    s.items.push_back(items[i]);
    longestItem = std::max(longestItem, static_cast<int>(items[i].size()));
  }
  s.count = static_cast<int>(s.items.size()) - 1;
  std::vector<std::string> titles;
  for (size_t i = 1; i < titleLines.size() && i <= 4; ++i) titles.push_back(titleLines[i]);
  int longest = longestItem;
  for (const std::string& t : titles) longest = std::max(longest, static_cast<int>(t.size()));

  SavedScreen screen;
  DrawTitleBox(record, titles, longest, s.count);
  WindowRecord listBox = DrawListBox(record, s.count, longestItem);
  s.rows = listBox.bottom - kFirstItemRow;
  const int itemWidth = longestItem + 2;

  std::string key;
  for (;;) {
    DrawItems(listBox, s, itemWidth);
    ShowMouse();
    WaitKeyOrMouse(listBox, key);
    HideMouse();
    const bool goesOn = key.empty() ? OnMouse(s, listBox, key, result) : OnKey(s, key, result);
    if (!goesOn) break;
  }

  screen.Restore();
  ReportEnd(record, key == "\r");
}

}  // namespace shiptab

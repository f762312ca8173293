// PickList: a box of items in columns with scrolling, tagging, a scroll bar
// and the mouse. Draws inside the record's box (and its shadow), saves and
// restores the screen under it; the caller's tables are read, and only the
// tags are written.
#include <algorithm>

#include "ui/input.h"
#include "ui/lists.h"
#include "ui/screen_primitives.h"
#include "ui/widget_keys.h"

namespace shiptab {

namespace {

// Computes the list's geometry once, then repeats a cycle of drawing, waiting and acting until a
// key or press ends it. The key and mouse handlers move the current item, and the first item shown
// then follows so that the current one stays in view. The record carries each event in and the
// ending key out, so the covered area is kept in a separate copy of it.
constexpr uint8_t kBlinkBit = 128;

// The list's layout and position: items `width` cells wide in `columns`
// columns of `rows` rows, `visible` slots, `first` the item in slot 1.
struct PickLayout {
  std::vector<std::string> items;  // from 1; element 0 unused
  int count = 0;
  // All four stay at 1 or more, which keeps the divisions by `rows` and `width` valid.
  int width = 1, columns = 1, rows = 1, visible = 1;
  int first = 1, current = 1;
  bool tagging = false;
  bool hasBar = false;
  int barEdge = scroll_edge::kRight;

  // Screen row and column of slot k (1..visible).
  int SlotRow(const WindowRecord& w, int k) const {
    // Slots run down each column. With top 5 and 3 rows, slot 3 is on row 8 and slot 4 back on row
    // 6, in the next column.
    return k % rows == 0 ? w.bottom - 1 : w.top + k % rows;
  }
  int SlotColumn(const WindowRecord& w, int k) const {
    return ((k + rows - 1) / rows - 1) * width + w.left + 2;
  }

  // The item under a screen cell, or 0.
  int ItemAt(const WindowRecord& w, int column, int row) const {
    for (int k = 1; k <= visible; ++k) {
      const int c = SlotColumn(w, k);
      if (row == SlotRow(w, k) && column >= c && column < c + width) {
        const int item = first + k - 1;
        // Scrolling by columns can leave blank slots at the end: with 10 items and `first` 7,
        // slots 5 and 6 of 6 hold nothing.
        return item <= count ? item : 0;
      }
    }
    return 0;
  }

  // Moves `first` so that the current item is visible: by single items
  // after a step of one, by whole columns otherwise.
  void Reveal(bool byOne) {
    if (byOne) {
      if (current < first) first = current;
      if (current > first + visible - 1) first = current - visible + 1;
    } else {
      while (current < first) first -= rows;
      while (current > first + visible - 1) first += rows;
    }
    // Single steps can leave `first` off a column boundary, so a column step may pass the start: 2
    // less 3 rows gives -1, set back to 1.
    first = std::max(first, 1);
  }
};

PickLayout Layout(const WindowRecord& w, const std::vector<std::string>& items,
                  const std::vector<int16_t>& tags) {
  PickLayout p;
  p.items.push_back("");
  size_t longest = 0;
  for (size_t i = 1; i < items.size() && !items[i].empty(); ++i) {
    p.items.push_back(items[i]);
    longest = std::max(longest, items[i].size());
  }
  p.count = static_cast<int>(p.items.size()) - 1;
  // Must be settled before the " None" line is added, or that line could be tagged without an
  // element in `tags`. The sizes compared are those of the whole tables, not of the part before
  // the first empty item.
  p.tagging = p.count > 0 && tags.size() == items.size();
  if (p.count == 0) {
    p.items.push_back(" None");
    p.count = 1;
    longest = static_cast<size_t>(std::max(w.right - w.left, 1));
  }
  // The cells from left + 2 to right - 2.
  const int available = std::max(w.right - w.left - 3, 1);
  p.width = std::max(static_cast<int>(longest), 1);
  p.columns = available / p.width;
  if (p.columns >= 1) {
    // Shares the spare cells among the columns: 37 cells and a longest item of 10 give 3 columns,
    // 7 cells over, and a width of 12.
    p.width += (available % p.width) / p.columns;
  } else {
    p.columns = 1;
    // The longest item is wider than the box, so one column takes all the cells there are.
    p.width = available;
  }
  p.rows = std::max(w.bottom - w.top - 1, 1);
  p.visible = std::min(p.rows * p.columns, p.count);
  p.hasBar = p.count > p.visible;
  p.barEdge = p.columns == 1 ? scroll_edge::kRight : scroll_edge::kBottom;
  p.current = std::clamp<int>(w.itemNumber, 1, p.count);
  p.Reveal(false);
  return p;
}

bool Tagged(const PickLayout& p, const std::vector<int16_t>& tags, int item) {
  return p.tagging && tags[static_cast<size_t>(item)] != 0;
}

void Draw(WindowRecord& w, const PickLayout& p, const std::vector<int16_t>& tags) {
  // Goes through the whole grid, not just the `visible` slots, so that blanks cover text left from
  // before a scroll.
  for (int k = 1; k <= p.rows * p.columns; ++k) {
    const int item = p.first + k - 1;
    const bool shown = k <= p.visible && item <= p.count;
    int attribute = w.interiorAttribute;
    if (shown && Tagged(p, tags, item)) attribute = w.itemHotKeyAttribute;
    if (shown && item == p.current) {
      attribute = w.highlightAttribute;
      if (Tagged(p, tags, item)) attribute |= kBlinkBit;
    }
    const std::string text = shown ? p.items[static_cast<size_t>(item)] : "";
    WriteText(widget::FitTo(text, p.width), p.SlotRow(w, k), p.SlotColumn(w, k), attribute);
  }
  if (p.hasBar) {
    int16_t position = static_cast<int16_t>(p.current);
    // ScrollBar works the bar when its record holds a press; clearing the button in a copy leaves
    // the caller's record as it was.
    WindowRecord still = w;
    still.leftButton = 0;  // drawing only
    ScrollBar(still, p.barEdge, p.count, position);
  }
}

void Refuse(const WindowRecord& w) {
  if (w.errorSound == 0) PlaySound(kRefusalSound);
}

void Toggle(const PickLayout& p, std::vector<int16_t>& tags) {
  // Needs tagging on, which guarantees that `tags` has an element for the current item.
  int16_t& tag = tags[static_cast<size_t>(p.current)];
  tag = tag != 0 ? 0 : -1;
}

// Acts on a key; returns false when the key ends the list.
bool OnKey(WindowRecord& w, PickLayout& p, std::vector<int16_t>& tags,
           const std::vector<std::string>& exitKeys, const std::string& key) {
  // Exit keys come first, so one that is also a movement key or the space bar ends the list. With
  // tagging on, Enter ends it only if it is among them.
  if (KeyInList(key, exitKeys) || (!p.tagging && key == "\r")) return false;
  const bool wrap = w.wrapFlag != 0;
  bool byOne = false;
  switch (widget::ScanOf(key)) {
    case scan::kUp:
      if (p.current > 1) --p.current;
      else if (wrap) p.current = p.count;
      else Refuse(w);
      byOne = true;
      break;
    case scan::kDown:
      if (p.current < p.count) ++p.current;
      else if (wrap) p.current = 1;
      else Refuse(w);
      byOne = true;
      break;
    case scan::kLeft:
      // Wraps only from item 1 itself; from elsewhere in the first column the move stops at item
      // 1.
      if (wrap && p.current == 1) p.current = p.count;
      else p.current = std::max(1, p.current - p.rows);
      break;
    case scan::kRight:
      if (wrap && p.current == p.count) p.current = 1;
      else p.current = std::min(p.count, p.current + p.rows);
      break;
    case scan::kHome: p.current = 1; break;
    case scan::kEnd: p.current = p.count; break;
    case scan::kPgUp:
      // With 6 slots and `first` 7, item 9 goes to 7, and the next press goes to 1.
      if (p.current != p.first) p.current = std::max(p.first, 1);
      else p.current = std::max(1, p.current - p.visible);
      break;
    case scan::kPgDn: {
      const int lastVisible = std::min(p.first + p.visible - 1, p.count);
      if (p.current != lastVisible) p.current = lastVisible;
      else p.current = std::min(p.count, p.current + p.visible);
      break;
    }
    default:
      if (key == " " && p.tagging) Toggle(p, tags);
      else Refuse(w);
      break;
  }
  p.Reveal(byOne);
  return true;
}

// Acts on a button press; returns false when it ends the list.
bool OnMouse(WindowRecord& w, PickLayout& p, std::vector<int16_t>& tags) {
  if (w.rightButton != 0) {
    WaitMouseRelease();
    // Without cancel codes there is nothing to report, so the press is dropped and the list goes
    // on.
    if (w.cancelScanCode == 0 && w.cancelCharacter == 0) return true;
    w.scanCode = w.cancelScanCode;
    w.character = w.cancelCharacter;
    return false;
  }
  const int column = w.scanCode, row = w.character;
  if (p.hasBar && OnScrollBar(w, p.barEdge, column, row)) {
    int16_t position = static_cast<int16_t>(p.current);
    // Returns only after the button is released, so no wait for the release is needed in this
    // branch.
    ScrollBar(w, p.barEdge, p.count, position);
    p.current = std::clamp<int>(position, 1, p.count);
    p.Reveal(false);
    return true;
  }
  if (const int item = p.ItemAt(w, column, row); item != 0) {
    p.current = item;
    if (p.tagging) Toggle(p, tags);
    // Drawn before the wait, so the new position and tag show while the button is still held.
    Draw(w, p, tags);
    WaitMouseRelease();
    if (p.tagging) return true;
    // The record now reads like an Enter key, so the caller need not tell a click from a key.
    w.leftButton = 0;
    w.scanCode = scan::kEnter;
    w.character = 13;
    return false;
  }
  WaitMouseRelease();
  // The record is left holding the press, so the caller can see where it fell.
  return w.clickOutsideFlag == 0;
}

}  // namespace

void PickList(WindowRecord& record, const std::vector<std::string>& items,
              std::vector<int16_t>& tags, const std::vector<std::string>& exitKeys,
              const std::vector<int16_t>& /*unusedValues*/) {
  PickLayout p = Layout(record, items, tags);

  record.paintAttribute = 1;
  WindowRecord area = record;
  // This copy keeps the box and its saved area apart from the record that the loop writes events
  // into.
  area.savedArea = SaveWindowArea(record);
  struct Restorer {
    WindowRecord& area;
    ~Restorer() { RestoreWindowArea(area); }
  } restorer{area};
  if (record.frameStyle != 0) DrawWindow(record);

  std::string key;
  for (;;) {
    Draw(record, p, tags);
    ShowMouse();
    WaitKeyOrMouse(record, key);
    HideMouse();
    // An empty key means that the wait ended with a mouse button.
    const bool goOn = key.empty() ? OnMouse(record, p, tags) : OnKey(record, p, tags, exitKeys, key);
    if (!goOn) break;
  }
  record.itemNumber = static_cast<int16_t>(p.current);
  RestoreWindowArea(area);
  record.paintAttribute = 0;
}

}  // namespace shiptab

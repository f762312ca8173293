// ScrollBar: the scroll bar drawn along one edge of a box and worked with
// the mouse. Draws only its own cells; pauses 0.02 s between the repeated
// steps of a held arrow.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "terminal/console.h"
#include "ui/input.h"
#include "ui/lists.h"
#include "ui/screen_primitives.h"

namespace shiptab {

namespace {

constexpr uint8_t kTrack = 176, kThumb = 178;
constexpr int kRepeatMilliseconds = 20;

// The bar along one edge: `fixed` is its row (horizontal) or column
// (vertical); the arrows sit at `first` and `last` along the edge and the
// track of `length` cells between them.
struct Bar {
  bool vertical;
  int fixed, first, last, length;
  double ratio;

  bool drawn() const { return last - first + 1 >= 2; }
  // The position along the edge and across it of a screen cell.
  int Along(int column, int row) const { return vertical ? row : column; }
  int Across(int column, int row) const { return vertical ? column : row; }
  void Put(int along, uint8_t ch, int attribute) const {
    const std::string s(1, static_cast<char>(ch));
    if (vertical) WriteText(s, along, fixed, attribute);
    else WriteText(s, fixed, along, attribute);
  }
};

Bar BarOf(const WindowRecord& r, int edge, int total) {
  Bar b{};
  b.vertical = edge == scroll_edge::kLeft || edge == scroll_edge::kRight;
  if (b.vertical) {
    b.fixed = edge == scroll_edge::kLeft ? r.left : r.right;
    b.first = r.top + 1;
    b.last = r.bottom - 1;
    b.length = r.bottom - r.top - 3;
  } else {
    b.fixed = edge == scroll_edge::kTop ? r.top : r.bottom;
    b.first = r.left + 1;
    b.last = r.right - 1;
    b.length = r.right - r.left - 3;
  }
  b.ratio = (total > 0 && b.length > 0) ? static_cast<double>(total) / b.length : 1.0;
  return b;
}

// The track cell (1..length) of the thumb for `current`.
int ThumbCell(const Bar& b, int total, int current) {
  const int c = std::min(std::abs(current), std::max(total, 0));
  const int cell = static_cast<int>(std::nearbyint(c / b.ratio));
  return std::clamp(cell, 1, std::max(b.length, 1));
}

void Draw(const WindowRecord& r, const Bar& b, int total, int current) {
  if (!b.drawn()) return;
  b.Put(b.first, b.vertical ? 24 : 27, r.highlightAttribute);
  b.Put(b.last, b.vertical ? 25 : 26, r.highlightAttribute);
  if (b.length <= 0) return;
  const int thumb = ThumbCell(b, total, current);
  for (int p = 1; p <= b.length; ++p)
    b.Put(b.first + p, p == thumb ? kThumb : kTrack,
          p == thumb ? r.itemHotKeyAttribute : r.highlightAttribute);
}

enum class Part { None, FirstArrow, SecondArrow, Track };

// What the initial press at (column, row) hits: an arrow or the track cells.
Part PartAt(const Bar& b, int column, int row) {
  if (!b.drawn() || b.Across(column, row) != b.fixed) return Part::None;
  const int along = b.Along(column, row);
  if (along == b.first) return Part::FirstArrow;
  if (along == b.last) return Part::SecondArrow;
  if (along > b.first && along < b.last) return Part::Track;
  return Part::None;
}

}  // namespace

bool OnScrollBar(const WindowRecord& record, int edge, int column, int row) {
  return PartAt(BarOf(record, edge, 0), column, row) != Part::None;
}

void ScrollBar(WindowRecord& record, int edge, int total, int16_t& current) {
  const Bar b = BarOf(record, edge, total);
  Draw(record, b, total, current);
  if (record.leftButton == 0) return;
  const Part part = PartAt(b, record.scanCode, record.character);
  if (part == Part::None) return;

  std::string key;
  for (;;) {
    if (part == Part::Track) {
      // While dragging, any cell level with the track counts, so the thumb
      // follows a mouse that strays off the bar.
      const int p = std::clamp(b.Along(record.scanCode, record.character) - b.first, 1,
                               std::max(b.length, 1));
      if (p == 1) current = 1;
      else if (p == b.length) current = static_cast<int16_t>(total);
      else current = static_cast<int16_t>(std::nearbyint(p * b.ratio));
    } else if (total > 0) {
      const int step = part == Part::FirstArrow ? -1 : 1;
      current = static_cast<int16_t>(std::clamp(current + step, 1, total));
      record.scrollDirection = static_cast<int16_t>(step);
    }
    Draw(record, b, total, current);
    ActiveConsole().Pause(kRepeatMilliseconds);
    ReadKeyOrMouse(record, key);
    if (record.leftButton == 0) break;
    // A held arrow repeats only while the mouse stays on it.
    if (part != Part::Track && PartAt(b, record.scanCode, record.character) != part) break;
  }
  WaitMouseRelease();
}

}  // namespace shiptab

// Screen primitives: clipped writes into the active console's screen, frames,
// shadows and the table of saved screen areas (kSavedAreaSlots rectangles of
// cells, handles 1 to kSavedAreaSlots).
#include "ui/screen_primitives.h"

#include <algorithm>
#include <array>
#include <vector>

#include "terminal/console.h"
#include "ui/per_console.h"

namespace shiptab {

namespace {

// A rectangle of screen cells, 1-based, corners inclusive; empty when
// bottom < top or right < left.
struct Rect {
  int top, left, bottom, right;
  // Corners are inclusive, so a single cell has bottom equal to top and is not empty.
  bool empty() const { return bottom < top || right < left; }
};

// A rectangle wholly off the screen comes out with crossed corners: columns 81 to 82 become 81 to
// 80. Test empty() on the result before using it.
Rect ClipToScreen(Rect r) {
  return Rect{std::max(r.top, 1), std::max(r.left, 1), std::min(r.bottom, kScreenRows),
              std::min(r.right, kScreenColumns)};
}

// The (up to two) strips of the record's shadow: one beside the box, one
// below or above it, offset by the shadow size towards the shadow position.
std::array<Rect, 2> ShadowStrips(const WindowRecord& w) {
  // Negative sizes count as 0, and a size of 0 gives a strip with crossed corners, which empty()
  // reports.
  const int sw = std::max<int>(w.shadowWidth, 0), sh = std::max<int>(w.shadowHeight, 0);
  // Positions 1 and 3 throw the shadow to the left, 2 and 3 upwards; any other value means right
  // and below.
  const bool toLeft = w.shadowPosition == 1 || w.shadowPosition == 3;
  const bool above = w.shadowPosition == 2 || w.shadowPosition == 3;
  const int dx = toLeft ? -sw : sw, dy = above ? -sh : sh;
  // With a box on rows 5-10 and columns 10-30, width 2, height 1 and position 0, the side strip is
  // rows 6-11, columns 31-32. The band is row 11, columns 12-32, cut below to 12-30.
  Rect side = toLeft ? Rect{w.top + dy, w.left - sw, w.bottom + dy, w.left - 1}
                     : Rect{w.top + dy, w.right + 1, w.bottom + dy, w.right + sw};
  Rect band = above ? Rect{w.top - sh, w.left + dx, w.top - 1, w.right + dx}
                    : Rect{w.bottom + 1, w.left + dx, w.bottom + sh, w.right + dx};
  // The band's end under the side strip is already covered by it.
  if (toLeft) band.left = std::max<int>(band.left, w.left);
  else band.right = std::min<int>(band.right, w.right);
  return {side, band};
}

// Saving and drawing share this test, so the saved area takes in the shadow exactly when
// DrawWindow lays one.
bool HasShadow(const WindowRecord& w) {
  return w.shadowAttribute != 0 && (w.shadowWidth > 0 || w.shadowHeight > 0);
}

// One saved area: the union rectangle of box and shadow, clipped, and its cells.
struct SavedArea {
  bool inUse = false;
  Rect rect{1, 1, 0, 0};
  std::vector<Cell> cells;
};
using SavedAreaTable = std::array<SavedArea, kSavedAreaSlots>;
// The saved areas of the active console.
SavedAreaTable& SavedAreas() { return PerConsole<SavedAreaTable>(); }

// Handle 1 is element 0. The -1 of a full table and handles already released give null, which is
// what lets restoring and discarding ignore them.
SavedArea* AreaOf(int handle) {
  if (handle < 1 || handle > kSavedAreaSlots) return nullptr;
  SavedArea& area = SavedAreas()[static_cast<size_t>(handle - 1)];
  return area.inUse ? &area : nullptr;
}

void LayAttribute(Rect r, int attribute) {
  r = ClipToScreen(r);
  if (r.empty()) return;
  ScreenBuffer& screen = ActiveConsole().screen();
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col)
      screen.at(row, col).attribute = static_cast<uint8_t>(attribute);
}

}  // namespace

FrameCharacters FrameCharactersOf(int style) {
  switch (style) {
    case 1: return {218, 191, 192, 217, 196, 179, 196, 179};
    case 2: return {201, 187, 200, 188, 205, 186, 205, 186};
    case 3: return {213, 184, 212, 190, 205, 179, 205, 179};
    case 4: return {214, 183, 211, 189, 196, 186, 196, 186};
    case 5: return {219, 219, 219, 219, 223, 221, 220, 222};
    case 6: return {220, 220, 223, 223, 220, 221, 223, 222};
    case 7: return {219, 219, 219, 219, 223, 219, 220, 219};
    default: break;
  }
  // Past this line the style is above 7, and its low byte becomes the character: 300 gives 44.
  if (style <= 0) return {32, 32, 32, 32, 32, 32, 32, 32};
  const uint8_t c = static_cast<uint8_t>(style & 255);
  return {c, c, c, c, c, c, c, c};
}

void WriteText(const std::string& text, int row, int column, int attribute) {
  if (row < 1 || row > kScreenRows) return;
  ScreenBuffer& screen = ActiveConsole().screen();
  for (size_t i = 0; i < text.size(); ++i) {
    const long col = column + static_cast<long>(i);
    // Nothing further right can be visible, so the loop ends; left of column 1 it goes on, because
    // later characters may still reach the screen. "HELLO" at column -1 shows "LLO" from column 1.
    if (col > kScreenColumns) break;
    if (col < 1) continue;
    Cell& cell = screen.at(row, static_cast<int>(col));
    cell.character = static_cast<uint8_t>(text[i]);
    if (attribute != 0) cell.attribute = static_cast<uint8_t>(attribute);
  }
}

int16_t SaveWindowArea(const WindowRecord& record) {
  Rect r{record.top, record.left, record.bottom, record.right};
  if (HasShadow(record)) {
    for (const Rect& s : ShadowStrips(record)) {
      if (s.empty()) continue;
      // The result is one rectangle around box and shadow, so it also holds corner cells that lie
      // under neither. A box on rows 5-10, columns 10-30 with a 2 by 1 shadow saves rows 5-11,
      // columns 10-32; whatever is written to those corners later is lost on restoring.
      r = Rect{std::min(r.top, s.top), std::min(r.left, s.left), std::max(r.bottom, s.bottom),
               std::max(r.right, s.right)};
    }
  }
  r = ClipToScreen(r);
  // The lowest free slot is taken, so a released handle is soon given out again; a stale copy of
  // it could then restore or discard another window's area.
  for (int h = 1; h <= kSavedAreaSlots; ++h) {
    SavedArea& area = SavedAreas()[static_cast<size_t>(h - 1)];
    if (area.inUse) continue;
    area.inUse = true;
    area.rect = r;
    area.cells.clear();
    // An area wholly off the screen still takes a slot and returns a valid handle, which must be
    // released like the others.
    if (!r.empty()) {
      const ScreenBuffer& screen = ActiveConsole().screen();
      for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col) area.cells.push_back(screen.at(row, col));
    }
    return static_cast<int16_t>(h);
  }
  return -1;
}

void RestoreWindowArea(WindowRecord& record) {
  SavedArea* area = AreaOf(record.savedArea);
  if (area != nullptr) {
    const Rect& r = area->rect;
    if (!r.empty()) {
      ScreenBuffer& screen = ActiveConsole().screen();
      // The cells were stored row by row from left to right; this walk must keep the same order
      // for the running index to match.
      size_t i = 0;
      for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col) screen.at(row, col) = area->cells[i++];
    }
    area->inUse = false;
    area->cells.clear();
  }
  // Cleared even when no area was found, so a second restore cannot touch a slot that has since
  // been given to another window.
  record.savedArea = -1;
}

SavedScreen::SavedScreen() {
  InitWindowRecord(record_);  // the whole screen
  record_.shadowAttribute = 0;
  record_.savedArea = SaveWindowArea(record_);
}

void DiscardWindowArea(int16_t handle) {
  SavedArea* area = AreaOf(handle);
  if (area == nullptr) return;
  area->inUse = false;
  area->cells.clear();
}

// Nothing is saved here: a caller that wants the old cells back must call SaveWindowArea first,
// with the same box and shadow fields.
void DrawWindow(const WindowRecord& record) {
  ScreenBuffer& screen = ActiveConsole().screen();
  const FrameCharacters f = FrameCharactersOf(record.frameStyle);
  const int t = record.top, l = record.left, b = record.bottom, r = record.right;
  for (int row = t; row <= b; ++row) {
    for (int col = l; col <= r; ++col) {
      // Cells are tested one by one instead of clipping the box first, so the border keeps its
      // true place: a box whose right side is at column 82 shows no right border, not one at
      // column 80.
      if (!ScreenBuffer::Contains(row, col)) continue;
      Cell& cell = screen.at(row, col);
      const bool onTop = row == t, onBottom = row == b, onLeft = col == l, onRight = col == r;
      if (!(onTop || onBottom || onLeft || onRight)) {
        if (record.interiorAttribute != 0) {
          cell = Cell{' ', static_cast<uint8_t>(record.interiorAttribute)};
        }
        continue;
      }
      uint8_t c;
      // Top is tested before bottom and left before right, so a box of one row shows the top
      // characters, unlike PutFrame.
      if (onTop) c = onLeft ? f.topLeft : onRight ? f.topRight : f.topEdge;
      else if (onBottom) c = onLeft ? f.bottomLeft : onRight ? f.bottomRight : f.bottomEdge;
      else c = onLeft ? f.leftEdge : f.rightEdge;
      cell = Cell{c, static_cast<uint8_t>(record.frameAttribute)};
    }
  }
  if (HasShadow(record)) {
    for (const Rect& s : ShadowStrips(record)) LayAttribute(s, record.shadowAttribute);
  }
}

void WriteAtCorner(const std::string& text, const WindowRecord& record) {
  WriteText(text, record.top, record.left, record.interiorAttribute);
}

void PaintAttribute(const WindowRecord& record) {
  // Attribute 0 is laid like any other value here; it does not mean "keep" as it does in
  // WriteText.
  LayAttribute(Rect{record.top, record.left, record.bottom, record.right}, record.paintAttribute);
}

void SetCursor(int row, int column, bool visible, int startLine, int endLine) {
  ActiveConsole().SetCursor(row, column, visible, startLine, endLine);
}

void ClearScreen() {
  ScreenBuffer& screen = ActiveConsole().screen();
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) screen.at(r, c) = Cell{' ', 7};
}

}  // namespace shiptab

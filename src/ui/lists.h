// The list widgets of the toolkit: `PickList` (a box of items in as many
// columns as fit, with scrolling, a scroll bar, the mouse and optional
// tagging with the space bar), `SelectionBox` (a centred title box above a
// centred list from which one entry is picked) and `ScrollBar` (drawn along
// one edge of a box and worked with the mouse). All are driven by a
// `WindowRecord`; they draw through the screen primitives, read through the
// toolkit's input layer, and restore the screen they cover before returning.
//
// Tables are numbered from 1 as on the screens: element 0 of every table is
// not read. A list ends at its first empty item or at the end of its table,
// whichever comes first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window_record.h"

namespace shiptab {

// Edges of a box for `ScrollBar`: top and bottom give a horizontal bar, left
// and right a vertical one.
namespace scroll_edge {
constexpr int kTop = 0, kBottom = 1, kLeft = 2, kRight = 3;
}  // namespace scroll_edge

// Draws a scroll bar along `edge` of the record's box: an arrow one cell in
// from each corner (24 and 25 up/down, 27 and 26 left/right), the track (176)
// between them in the highlight attribute and the thumb (178) in the item
// hot-key attribute at the cell of `current` out of `total`. A bar shorter
// than 2 cells is not drawn.
// When the record holds a left-button press on the bar (as ReadKeyOrMouse
// left it), it also works the bar until the button is released: on an arrow
// `current` steps by one within 1..total every 0.02 s and scrollDirection
// becomes -1 or +1; on the track the thumb follows the mouse and `current`
// becomes 1 at the first cell, total at the last and the proportional
// position between. Returns at once after drawing otherwise.
void ScrollBar(WindowRecord& record, int edge, int total, int16_t& current);

// True when (column, row) is on the bar that ScrollBar would draw along
// `edge` of the record's box (its arrows or track).
bool OnScrollBar(const WindowRecord& record, int edge, int column, int row);

// Runs a pick list in the record's box (frame style, colours, shadow,
// wrapFlag, clickOutsideFlag, errorSound, cancel codes). `items` are
// numbered from 1; an empty list shows " None" for the duration of the call.
// Tagging with the space bar (tag -1, untagged 0) is on only when `tags` has
// as many elements as `items` and there is at least one item.
//
// Keys: Up/Down (wrap with wrapFlag), Left/Right by a column, Home, End,
// PgUp/PgDn (to the edge of the page, then by a page), space (tagging),
// the keys of `exitKeys` end the list, as does Enter when tagging is off;
// other keys are refused (sound 11 only when errorSound is 0). Mouse: a left
// press on an item makes it current (and toggles its tag when tagging is
// on; with tagging off the release ends the list as Enter); a press on the
// scroll bar works it; with clickOutsideFlag any other press ends the list,
// the record keeping the press (leftButton 1, scanCode column, character
// row); the right button ends it with the cancel codes unless both are 0.
//
// On return itemNumber is the current item (itemNumber on entry, clamped,
// is where it starts), scanCode and character hold the ending key (the
// cancel codes after the right button), `tags` the tags, and the screen
// under the box is restored. `unusedValues` has no effect.
void PickList(WindowRecord& record, const std::vector<std::string>& items,
              std::vector<int16_t>& tags, const std::vector<std::string>& exitKeys,
              const std::vector<int16_t>& unusedValues = {});

// Runs a selection box: title lines 1 to 4 in a centred title box (frame
// attribute titleBoxFrameAttribute, style titleBoxFrameStyle; line 1 centred
// in paintAttribute, lines 2-4 in titleLinesAttribute) above a centred list
// of `items` (numbered from 1) with a vertical scroll bar. The current entry
// starts at 1 and moves with Up, Down, Home, End, PgUp and PgDn; other keys
// beep. Enter stores the current entry's number in `result`; Esc or the
// right button leaves `result` unchanged (an empty list leaves it unchanged
// on Enter too). A left click makes an entry current and a click on the
// current entry chooses it. On return the screen is restored, scanCode and
// character hold Enter (28, 13) or Esc (1, 27), the record's box is the
// whole screen again and paintAttribute and titleBoxFrameAttribute are 0.
void SelectionBox(WindowRecord& record, const std::vector<std::string>& titleLines,
                  const std::vector<std::string>& items, int16_t& result);

}  // namespace shiptab

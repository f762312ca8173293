// The menu bar the application's menu screens share: its tables as
// PullDownMenu takes them, all items enabled with their hot keys on the
// first letter, and the settings laid on the bar's WindowRecord before every
// call, in colour or monochrome. Pure tables and record fields; relies on
// the toolkit's menu bar types only.
#pragma once

#include <cstdint>

#include "ui/pull_down_menu.h"
#include "ui/window_record.h"

namespace shiptab {

// A menu bar's tables, indexed [menu][item] (row 0 unused, item 0 the
// title), and its exit keys.
struct MenuDefinition {
  MenuTexts texts;
  MenuTexts help;
  MenuValues disabled;
  MenuValues hotKeys;
  KeyList exitKeys;
};

// Fills `menu.disabled` with zeros (no item disabled) and `menu.hotKeys`
// with ones (every hot key on the first letter), shaped like `menu.texts`:
// one row per menu as long as its row of texts, row 0 empty.
void EnableAllMenuItems(MenuDefinition& menu);

// The settings laid on a menu bar's `record` before every call: mode 0, bar
// row 1, help row 25, item 0 (the menu number is kept); black on grey for
// the bar, interior and help; with `colour`, red on grey for the frame and
// title hot keys, blue on grey for item hot keys, and `barSelected` and
// `highlight` (the attributes InitWindowRecord gave) for the selected title
// and item; without it, black on grey for the frame and grey on black for
// the hot keys, selected title and item.
void ApplyMenuBarSettings(WindowRecord& record, bool colour, int16_t barSelected,
                          int16_t highlight);

}  // namespace shiptab

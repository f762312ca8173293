// The tables and record settings of the application's menu bars.
#include "ui/menu_bar_settings.h"

namespace shiptab {

// Resets a menu's two value tables to the shape of its texts and lays fixed positions and colours
// on a menu bar's record. The two functions are independent and overwrite what they find, so a
// caller's own changes to these fields belong after the call.
void EnableAllMenuItems(MenuDefinition& menu) {
  menu.disabled.assign(menu.texts.size(), {});
  menu.hotKeys.assign(menu.texts.size(), {});
  for (size_t m = 1; m < menu.texts.size(); ++m) {
    menu.disabled[m].assign(menu.texts[m].size(), 0);
    menu.hotKeys[m].assign(menu.texts[m].size(), 1);
  }
}

void ApplyMenuBarSettings(WindowRecord& record, bool colour, int16_t barSelected,
                          int16_t highlight) {
  record.menuMode = 0;
  record.top = 1;
  record.helpRow = 25;
  record.itemNumber = 0;
  const int16_t blackOnGrey = MakeAttribute(0, 7);
  record.barAttribute = blackOnGrey;
  record.interiorAttribute = blackOnGrey;
  record.helpAttribute = blackOnGrey;
  if (colour) {
    record.frameAttribute = MakeAttribute(4, 7);
    record.titleHotKeyAttribute = MakeAttribute(4, 7);
    record.itemHotKeyAttribute = MakeAttribute(1, 7);
    record.barSelectedAttribute = barSelected;
    record.highlightAttribute = highlight;
  } else {
    // Without colour the attributes passed in `barSelected` and `highlight` are ignored; grey on
    // black marks the selection instead.
    const int16_t greyOnBlack = MakeAttribute(7, 0);
    record.frameAttribute = blackOnGrey;
    record.titleHotKeyAttribute = greyOnBlack;
    record.itemHotKeyAttribute = greyOnBlack;
    record.barSelectedAttribute = greyOnBlack;
    record.highlightAttribute = greyOnBlack;
  }
}

}  // namespace shiptab

// The pull-down menu bar. One MenuBar object holds the working state of one
// call: the shown menus and their title columns, the current menu, the open
// pull-down and its highlighted item, and the two saved screen areas (bar row,
// pull-down box), which its destructor gives back even when the call is left
// by an exception.
#include "ui/pull_down_menu.h"

#include <algorithm>
#include <cctype>

#include "terminal/console.h"
#include "terminal/keymap.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {

// Draws a row of menu titles, opens a pull-down below the current one and turns keys and presses
// into a choice left in the caller's record. Run places the titles and then loops: wait, act,
// refresh the help line. The handlers answer with an Outcome that tells the loop to go on, return
// or give up. Hot keys are compared as scan codes derived from the character in the text, so both
// cases of a letter match. The highlighted item counts only while a pull-down is open.
uint8_t HotKeyCode(uint8_t c) {
  static constexpr uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c == '0') return 11;
  // The digit row runs 1 to 9 and then 0: '1' gives 2, '9' gives 10, and '0' follows with 11.
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - '1' + 2);
  switch (c) {
    case ':': case ';': return 39;
    case '<': return 52;
    case '=': return 13;
    case '>': return 51;
    case '?': return 53;
    case '@': return 88;
    // 0 stands for no hot key; callers must not match it against a scan code of 0.
    default: return 0;
  }
}

namespace {

// The line across a pull-down that stands for a separator item: left joint,
// line character, right joint.
struct SeparatorCharacters {
  uint8_t left, line, right;
};
// Styles 1 to 4 have their own joints. Styles 5 to 7 run a line between the frame's plain side
// characters, and other styles use the top-edge character all the way across.
SeparatorCharacters SeparatorOf(int style) {
  switch (style) {
    case 1: return {195, 196, 180};
    case 2: return {204, 205, 185};
    case 3: return {198, 205, 181};
    case 4: return {199, 196, 182};
    case 5: case 6: case 7: {
      const FrameCharacters f = FrameCharactersOf(style);
      return {f.leftEdge, 196, f.rightEdge};
    }
    default: {
      const FrameCharacters f = FrameCharactersOf(style);  // blanks, or the style's character
      return {f.topEdge, f.topEdge, f.topEdge};
    }
  }
}

// A lasting object, because Cell returns references and a temporary would be gone before the
// caller read it.
const std::string kNoText;

// Return leaves the result in the record; Abort means that a screen area could not be saved, and
// Run then puts the record back as it was on entry.
enum class Outcome { Continue, Return, Abort };

class MenuBar {
 public:
  MenuBar(WindowRecord& record, const MenuTexts& text, const MenuTexts& help,
          const MenuValues& disabled, const MenuValues& hotKeys, const KeyList& exitKeys)
      : rec_(record), entry_(record), text_(text), help_(help), disabled_(disabled),
        hotKeys_(hotKeys), exitKeys_(exitKeys) {}
  ~MenuBar() { RemoveAll(); }
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  void Run();

 private:
  // --- the tables; reads never pass their ends ---
  const std::string& Text(int m, int i) const { return Cell(text_, m, i); }
  const std::string& Help(int m, int i) const { return Cell(help_, m, i); }
  static const std::string& Cell(const MenuTexts& t, int m, int i) {
    // Anything outside the table reads as empty text, which is also what ends the list of titles
    // and the list of items.
    if (m < 0 || i < 0 || static_cast<size_t>(m) >= t.size()) return kNoText;
    const auto& row = t[static_cast<size_t>(m)];
    return static_cast<size_t>(i) < row.size() ? row[static_cast<size_t>(i)] : kNoText;
  }
  static int Value(const MenuValues& t, int m, int i) {
    // A missing value reads as 0: the item is enabled, or has no hot key.
    if (m < 0 || i < 0 || static_cast<size_t>(m) >= t.size()) return 0;
    const auto& row = t[static_cast<size_t>(m)];
    return static_cast<size_t>(i) < row.size() ? row[static_cast<size_t>(i)] : 0;
  }
  // Item 0 is the title, which cannot be disabled whatever the table holds.
  bool Disabled(int m, int i) const { return i > 0 && Value(disabled_, m, i) != 0; }
  bool Separator(int m, int i) const { return Text(m, i) == "-"; }
  // The 1-based hot-key position in the text, or 0 when none or out of the text.
  int HotPosition(int m, int i) const {
    const int p = Value(hotKeys_, m, i);
    return p >= 1 && static_cast<size_t>(p) <= Text(m, i).size() ? p : 0;
  }
  // The hot-key code of a title or item; 0 (matching no key) for none or disabled.
  int HotCode(int m, int i) const {
    const int p = HotPosition(m, i);
    // A disabled item thus has no hot key, and its letter is left to the exit keys or refused.
    if (p == 0 || Disabled(m, i)) return 0;
    return HotKeyCode(static_cast<uint8_t>(Text(m, i)[static_cast<size_t>(p - 1)]));
  }
  // Items shown in menu m: up to the first empty item, while bar row + i + 1
  // stays above the last screen row.
  int ItemCount(int m) const {
    // With the bar on row 1 of 25, at most 22 items are shown, and the bottom frame then falls on
    // row 25.
    int n = 0;
    while (!Text(m, n + 1).empty() && barRow_ + (n + 1) + 1 < rows_) ++n;
    return n;
  }

  // --- opening ---
  // The shown menus and their title columns; false when none fits.
  bool LayOutTitles();
  // The bar row's screen area saved; false when no area is free.
  bool SaveBarArea();

  // --- drawing ---
  void DrawBar();
  bool OpenPullDown(int m, int item);
  void ClosePullDown();
  void DrawItems();
  void ShowHelpIfChanged();
  void RemoveAll();

  // --- acting ---
  Outcome OnKey(const std::string& keyText);
  Outcome OnLeftPress();
  // The right button cancels: the cancel key is reported.
  Outcome OnRightPress();
  Outcome ChooseHighlighted(int16_t scanCode, int16_t character);
  Outcome Refuse() {
    if (rec_.errorSound > 0) PlaySound(kRefusalSound);
    return Outcome::Continue;
  }
  Outcome Step(int direction);
  Outcome SwitchMenu(int m, bool open);
  // Hit test: a title (menu number) or an item of the open pull-down.
  int TitleAt(int column, int row) const;
  int ItemAt(int column, int row) const;

  WindowRecord& rec_;
  // Taken before Run changes anything, for putting the record back when a screen area cannot be
  // saved.
  const WindowRecord entry_;
  const MenuTexts& text_;
  const MenuTexts& help_;
  const MenuValues& disabled_;
  const MenuValues& hotKeys_;
  const KeyList& exitKeys_;

  int rows_ = kScreenRows, columns_ = kScreenColumns, barRow_ = 1;
  std::vector<int> titleColumn_;  // [m], m from 1; [0] unused
  int menus_ = 0;
  int current_ = 1;
  bool open_ = false;
  int item_ = 0;  // highlighted item of the open pull-down; 0 none
  WindowRecord bar_{}, box_{};
  // -1 matches no menu, so the first check draws the help line.
  int shownMenu_ = -1, shownItem_ = -1;  // what the help line shows
};

bool MenuBar::LayOutTitles() {
  if (rec_.screenRows >= 1 && rec_.screenRows <= kScreenRows) rows_ = rec_.screenRows;
  if (rec_.screenColumns >= 1 && rec_.screenColumns <= kScreenColumns) columns_ = rec_.screenColumns;
  barRow_ = rec_.top;

  // Title columns: the first at 3, each next 2 after the end of the previous.
  // A title whose end, plus one column, passes the screen ends the shown menus.
  titleColumn_.assign(1, 0);
  for (int m = 1, column = 3; !Text(m, 0).empty(); ++m) {
    const int length = static_cast<int>(Text(m, 0).size());
    if (column + length > columns_) break;
    titleColumn_.push_back(column);
    column += length + 2;
  }
  menus_ = static_cast<int>(titleColumn_.size()) - 1;
  if (menus_ == 0) return false;
  current_ = rec_.menuNumber >= 1 && rec_.menuNumber <= menus_ ? rec_.menuNumber : 1;
  return true;
}

bool MenuBar::SaveBarArea() {
  bar_ = rec_;
  bar_.top = bar_.bottom = static_cast<int16_t>(barRow_);
  bar_.left = 1;
  bar_.right = static_cast<int16_t>(columns_);
  bar_.shadowAttribute = 0;
  bar_.savedArea = SaveWindowArea(bar_);
  return bar_.savedArea != -1;
}

Outcome MenuBar::OnRightPress() {
  WaitMouseRelease();
  rec_.scanCode = rec_.cancelScanCode;
  rec_.character = rec_.cancelCharacter;
  rec_.leftButton = 0;
  rec_.rightButton = 1;
  return Outcome::Return;
}

void MenuBar::Run() {
  if (!LayOutTitles()) return;
  HideMouse();
  if (!SaveBarArea()) {
    rec_ = entry_;
    return;
  }
  DrawBar();
  if (rec_.itemNumber > 0) {
    int item = rec_.itemNumber;
    if (item > ItemCount(current_) || Separator(current_, item)) item = 1;
    if (!OpenPullDown(current_, item)) {
      RemoveAll();
      rec_ = entry_;
      return;
    }
  }
  ShowHelpIfChanged();

  std::string keyText;
  for (;;) {
    ShowMouse();
    WaitKeyOrMouse(rec_, keyText);
    HideMouse();
    const Outcome outcome = rec_.rightButton != 0  ? OnRightPress()
                            : rec_.leftButton != 0 ? OnLeftPress()
                                                   : OnKey(keyText);
    if (outcome == Outcome::Abort) {
      RemoveAll();
      rec_ = entry_;
      return;
    }
    if (outcome == Outcome::Return) break;
    ShowHelpIfChanged();
  }
  rec_.menuNumber = static_cast<int16_t>(current_);
  rec_.itemNumber = static_cast<int16_t>(open_ ? item_ : 0);
  RemoveAll();
}

void MenuBar::DrawBar() {
  // Blanking the whole row first also wipes the previous title's selection.
  WriteText(std::string(static_cast<size_t>(columns_), ' '), barRow_, 1, rec_.barAttribute);
  ScreenBuffer& screen = ActiveConsole().screen();
  for (int m = 1; m <= menus_; ++m) {
    const int column = titleColumn_[static_cast<size_t>(m)];
    WriteText(" " + Text(m, 0) + " ", barRow_, column - 1, rec_.barAttribute);
    const int p = HotPosition(m, 0);
    if (p != 0 && ScreenBuffer::Contains(barRow_, column + p - 1)) {
      // Only the attribute changes; the letter is already in the cell.
      screen.at(barRow_, column + p - 1).attribute = static_cast<uint8_t>(rec_.titleHotKeyAttribute);
    }
  }
  WindowRecord run = rec_;
  const int column = titleColumn_[static_cast<size_t>(current_)];
  run.top = run.bottom = static_cast<int16_t>(barRow_);
  run.left = static_cast<int16_t>(column - 1);
  run.right = static_cast<int16_t>(column + static_cast<int>(Text(current_, 0).size()));
  // Painted last, so the selection colour also covers the hot-key letter of the current title.
  run.paintAttribute = rec_.barSelectedAttribute;
  PaintAttribute(run);
}

// Opens menu m's pull-down with `item` highlighted. A menu without items opens
// nothing (the bar stays active). False when its screen area cannot be saved.
bool MenuBar::OpenPullDown(int m, int item) {
  // There is one `box_`, so the previous pull-down must give back its area before the record is
  // reused.
  ClosePullDown();
  const int count = ItemCount(m);
  // Counts as success: `open_` stays false and the bar goes on.
  if (count == 0) return true;
  int longest = 0;
  for (int i = 1; i <= count; ++i) longest = std::max(longest, static_cast<int>(Text(m, i).size()));
  // Two frame columns and a blank on each side of the longest item.
  const int width = longest + 4;
  // Item text starts two cells in from the frame, so this puts it directly below the title.
  int left = std::max(titleColumn_[static_cast<size_t>(m)] - 2, 1);
  // Shifts the box left when it would pass the right edge: on 80 columns, a title at 70 with a
  // width of 24 gives 57 instead of 68, ending at column 80.
  left = std::max(std::min(left, columns_ - width + 1), 1);
  box_ = rec_;
  box_.top = static_cast<int16_t>(barRow_ + 1);
  box_.bottom = static_cast<int16_t>(barRow_ + count + 2);
  box_.left = static_cast<int16_t>(left);
  box_.right = static_cast<int16_t>(left + width - 1);
  box_.savedArea = SaveWindowArea(box_);
  // `open_` is still false here, so a later close will not try to restore an area that was not
  // saved.
  if (box_.savedArea == -1) return false;
  open_ = true;
  item_ = item;
  DrawWindow(box_);
  // Reads the items of `current_`, not of `m`, so callers must have made `m` the current menu
  // first.
  DrawItems();
  return true;
}

void MenuBar::ClosePullDown() {
  // The check on `open_` makes repeated calls harmless.
  if (open_) RestoreWindowArea(box_);
  open_ = false;
  item_ = 0;
}

void MenuBar::DrawItems() {
  ScreenBuffer& screen = ActiveConsole().screen();
  const int count = ItemCount(current_);
  const int width = box_.right - box_.left + 1;
  // Every row is redrawn each time, which removes the old highlight without having to remember
  // where it was.
  for (int i = 1; i <= count; ++i) {
    const int row = barRow_ + 1 + i;
    if (Separator(current_, i)) {
      const SeparatorCharacters s = SeparatorOf(box_.frameStyle);
      // Runs over the full width, frame columns included, so the joints replace the frame's side
      // characters on this row.
      std::string line(static_cast<size_t>(width), static_cast<char>(s.line));
      line.front() = static_cast<char>(s.left);
      line.back() = static_cast<char>(s.right);
      WriteText(line, row, box_.left, box_.frameAttribute);
      continue;
    }
    const bool off = Disabled(current_, i);
    std::string shown = " " + Text(current_, i);
    shown.resize(static_cast<size_t>(width - 2), ' ');
    WriteText(shown, row, box_.left + 1, off ? rec_.disabledAttribute : rec_.interiorAttribute);
    const int p = HotPosition(current_, i);
    // The text starts at left + 2 and `p` counts from 1, hence left + 1 + p.
    if (!off && p != 0 && ScreenBuffer::Contains(row, box_.left + 1 + p)) {
      screen.at(row, box_.left + 1 + p).attribute = static_cast<uint8_t>(rec_.itemHotKeyAttribute);
    }
    if (i == item_) {
      WindowRecord bar = box_;
      bar.top = bar.bottom = static_cast<int16_t>(row);
      bar.left = static_cast<int16_t>(box_.left + 1);
      bar.right = static_cast<int16_t>(box_.right - 1);
      // A disabled item can carry the highlight, in its own colour, but ChooseHighlighted refuses
      // it.
      bar.paintAttribute = off ? rec_.disabledHighlightedAttribute : rec_.highlightAttribute;
      PaintAttribute(bar);
    }
  }
}

void MenuBar::ShowHelpIfChanged() {
  // Item 0 selects the title's own help text; it serves both a closed pull-down and one whose
  // highlight is off.
  const int item = open_ ? item_ : 0;
  if (current_ == shownMenu_ && item == shownItem_) return;
  shownMenu_ = current_;
  shownItem_ = item;
  if (rec_.helpRow == 0) return;
  std::string line = " " + Help(current_, item);
  // Padding clears what a longer text left behind, and a text wider than the screen is cut.
  line.resize(static_cast<size_t>(columns_), ' ');
  WriteText(line, rec_.helpRow, 1, rec_.helpAttribute);
}

void MenuBar::RemoveAll() {
  // Areas go back in the reverse order of saving, the pull-down before the bar.
  ClosePullDown();
  RestoreWindowArea(bar_);
}

Outcome MenuBar::SwitchMenu(int m, bool open) {
  ClosePullDown();
  // Set before the bar and the items are drawn, because both read `current_`.
  current_ = m;
  DrawBar();
  if (open && !OpenPullDown(m, 1)) return Outcome::Abort;
  return Outcome::Continue;
}

// Moves the highlight one item up or down, wrapping, and over separators.
Outcome MenuBar::Step(int direction) {
  const int count = ItemCount(current_);
  int item = item_;
  // The limit on tries ends the search in a menu made up of separators alone. With no highlight,
  // `item_` is 0, so Down starts at the first item and Up at the last.
  for (int tries = 0; tries < count; ++tries) {
    item += direction;
    if (item < 1) item = count;
    if (item > count) item = 1;
    if (!Separator(current_, item)) break;
  }
  if (!Separator(current_, item)) item_ = item;
  DrawItems();
  return Outcome::Continue;
}

Outcome MenuBar::ChooseHighlighted(int16_t scanCode, int16_t character) {
  // `item_` is 0 after a press beside the items, so Enter then has nothing to choose.
  if (item_ == 0 || Disabled(current_, item_)) return Refuse();
  rec_.scanCode = scanCode;
  rec_.character = character;
  // Clears both buttons, so a choice made with the mouse reads like one made with a key.
  rec_.leftButton = rec_.rightButton = 0;
  return Outcome::Return;
}

Outcome MenuBar::OnKey(const std::string& keyText) {
  int scanCode = static_cast<uint8_t>(rec_.scanCode);
  const int character = std::toupper(static_cast<uint8_t>(rec_.character));
  // A keypad key that types a digit stands for that digit's hot key.
  if (scanCode > 70 && character >= '0' && character <= '9') {
    // Digits on the top row have low scan codes already; a keypad 5 is turned into 6, the code of
    // the 5 above the letters.
    scanCode = HotKeyCode(static_cast<uint8_t>(character));
  }
  const bool esc = scanCode == scan::kEsc || character == 27;
  const bool enter = scanCode == scan::kEnter;

  if (!open_) {
    if (scanCode == scan::kLeft) return SwitchMenu(current_ == 1 ? menus_ : current_ - 1, false);
    if (scanCode == scan::kRight) return SwitchMenu(current_ == menus_ ? 1 : current_ + 1, false);
    if (scanCode == scan::kDown || enter) return SwitchMenu(current_, true);
    // Accepted without effect and without the refusal sound.
    if (scanCode == scan::kUp) return Outcome::Continue;
    // Title hot keys work only while no pull-down is open; once one is open, letters are looked up
    // among its items.
    for (int m = 1; m <= menus_; ++m) {
      if (scanCode != 0 && HotCode(m, 0) == scanCode) return SwitchMenu(m, true);
    }
  } else {
    if (scanCode == scan::kLeft) return SwitchMenu(current_ == 1 ? menus_ : current_ - 1, true);
    if (scanCode == scan::kRight) return SwitchMenu(current_ == menus_ ? 1 : current_ + 1, true);
    if (scanCode == scan::kDown) return Step(+1);
    if (scanCode == scan::kUp) return Step(-1);
    if (enter) return ChooseHighlighted(scan::kEnter, 13);
    // Esc closes the pull-down and stays on the bar; on the bar itself it ends the call only if it
    // is an exit key.
    if (esc) {
      ClosePullDown();
      return Outcome::Continue;
    }
    const int count = ItemCount(current_);
    for (int i = 1; i <= count; ++i) {
      if (scanCode != 0 && HotCode(current_, i) == scanCode) {
        // Must be set before ChooseHighlighted, which judges the item by `item_`.
        item_ = i;
        DrawItems();
        // The position is at least 1 here, since a matching code other than 0 implies a hot key
        // within the text.
        const char letter = Text(current_, i)[static_cast<size_t>(HotPosition(current_, i) - 1)];
        // Reports the letter from the item's text in upper case, not the character that came with
        // the key.
        return ChooseHighlighted(static_cast<int16_t>(scanCode),
                                 static_cast<int16_t>(std::toupper(static_cast<uint8_t>(letter))));
      }
    }
  }
  // Exit keys match as typed or in upper case. Keys the bar acts on itself have already returned,
  // so listing them as exit keys has no effect.
  std::string upper = keyText;
  if (upper.size() == 1) upper[0] = static_cast<char>(character);
  if (KeyInList(keyText, exitKeys_) || KeyInList(upper, exitKeys_)) return Outcome::Return;
  return Refuse();
}

int MenuBar::TitleAt(int column, int row) const {
  if (row != barRow_) return 0;
  for (int m = 1; m <= menus_; ++m) {
    // The hit area takes in the blank on each side of the title, the same cells that the selection
    // colours.
    const int start = titleColumn_[static_cast<size_t>(m)] - 1;
    if (column >= start && column <= start + static_cast<int>(Text(m, 0).size()) + 1) return m;
  }
  return 0;
}

int MenuBar::ItemAt(int column, int row) const {
  // The frame columns do not count as part of an item.
  if (!open_ || column <= box_.left || column >= box_.right) return 0;
  // The reverse of the row computed in DrawItems: with the bar on row 1, item 1 is on row 3.
  const int i = row - (barRow_ + 1);
  if (i < 1 || i > ItemCount(current_) || Separator(current_, i)) return 0;
  return i;
}

// Left button pressed: a title opens its menu, an item is highlighted,
// anywhere else takes the highlight off. Once the button is released over
// an item of the open pull-down, that item is chosen as with Enter.
Outcome MenuBar::OnLeftPress() {
  const int column = rec_.scanCode, row = rec_.character;
  if (const int m = TitleAt(column, row); m != 0) {
    // A press on the title whose pull-down is already open changes nothing, the highlight
    // included.
    if (!(open_ && m == current_)) {
      if (SwitchMenu(m, true) == Outcome::Abort) return Outcome::Abort;
    }
  } else if (const int i = ItemAt(column, row); i != 0) {
    item_ = i;
    DrawItems();
  } else if (open_) {
    item_ = 0;
    DrawItems();
  }
  // Shown before the wait, so the help follows the press while the button is still down.
  ShowHelpIfChanged();
  WaitMouseRelease();
  // The place of the release decides, not that of the press: pressing a title, dragging to an item
  // and letting go chooses that item.
  const MouseState mouse = CurrentMouseState();
  if (const int i = ItemAt(mouse.column, mouse.row); i != 0) {
    item_ = i;
    DrawItems();
    ShowHelpIfChanged();
    return ChooseHighlighted(scan::kEnter, 13);
  }
  // Released away from the items: an open pull-down stays open and the bar waits for the next
  // event.
  return Outcome::Continue;
}

}  // namespace

void PullDownMenu(WindowRecord& record, const MenuTexts& menuText, const MenuTexts& helpText,
                  const MenuValues& disabled, const MenuValues& hotKeyPositions,
                  const KeyList& exitKeys, const MenuValues& /*unusedValues*/) {
  // The temporary is destroyed at the end of this statement, so the destructor's clean-up is done
  // before the caller goes on.
  MenuBar(record, menuText, helpText, disabled, hotKeyPositions, exitKeys).Run();
}

}  // namespace shiptab

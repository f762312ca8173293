// Defaults of the WindowRecord: display and mouse detection through the
// active console, and the colour and monochrome attribute sets.
#include "ui/window_record.h"

#include "terminal/console.h"
#include "ui/input.h"

namespace shiptab {

namespace {

// The attribute set of InitWindowRecord, one column of the colour table.
struct AttributeSet {
  int16_t frame, shadow, interior, highlight, itemHotKey, disabled, disabledHighlighted, bar,
      barSelected, titleHotKey, help;
};
// Values are positional, in the field order of AttributeSet, so a field moved there must move in
// both sets. Each follows the MakeAttribute rule: 52 is 3 * 16 + 4, foreground 4 on background 3.
constexpr AttributeSet kColourSet{52, 8, 48, 79, 49, 56, 71, 48, 79, 52, 48};
constexpr AttributeSet kMonochromeSet{7, 8, 7, 112, 15, 7, 112, 7, 112, 15, 7};

}  // namespace

void InitWindowRecord(WindowRecord& record) {
  // Fetched before the record is touched, so an exception leaves the caller's record as it was.
  Console& console = ActiveConsole();  // throws ConsoleUnavailable
  // Clears what gets no default below; a reused record also loses its savedArea handle here.
  record = WindowRecord{};

  const bool monochrome = !console.HasColour();
  record.videoSegment = monochrome ? kMonochromeVideoSegment : kColourVideoSegment;
  record.displayType = monochrome ? kMonochromeDisplay : 0;
  record.screenRows = kScreenRows;
  record.screenColumns = kScreenColumns;
  record.mousePresent = console.HasMouse() ? 1 : 0;

  // The character and scan code of the Esc key, so a right-button cancel is reported as if Esc had
  // been pressed.
  record.cancelCharacter = 27;
  record.cancelScanCode = 1;
  if (monochrome) {
    record.normalCursorStart = 12, record.normalCursorEnd = 13;
    record.insertCursorStart = 5, record.insertCursorEnd = 13;
  } else {
    record.normalCursorStart = 6, record.normalCursorEnd = 7;
    record.insertCursorStart = 4, record.insertCursorEnd = 7;
  }

  record.menuMode = 0;
  record.top = 1;
  record.left = 1;
  record.bottom = record.screenRows;
  record.right = record.screenColumns;
  record.frameStyle = 1;
  record.shadowPosition = 0;
  record.wrapFlag = 0;
  record.helpRow = 25;
  record.numberFillCharacter = 176;
  record.errorSound = 11;
  record.shadowWidth = 2;
  record.shadowHeight = 1;
  record.clickOutsideFlag = 0;
  record.savedArea = -1;

  // The monochrome set applies on segment B000h or display type 2.
  const bool monoSet =
      record.videoSegment == kMonochromeVideoSegment || record.displayType == kMonochromeDisplay;
  const AttributeSet& set = monoSet ? kMonochromeSet : kColourSet;
  record.frameAttribute = set.frame;
  record.shadowAttribute = set.shadow;
  record.interiorAttribute = set.interior;
  record.highlightAttribute = set.highlight;
  record.itemHotKeyAttribute = set.itemHotKey;
  record.disabledAttribute = set.disabled;
  record.disabledHighlightedAttribute = set.disabledHighlighted;
  record.barAttribute = set.bar;
  record.barSelectedAttribute = set.barSelected;
  record.titleHotKeyAttribute = set.titleHotKey;
  record.helpAttribute = set.help;

  ResetMouseState();
  // Comes after the box fields are set to the whole screen, the area the mouse is confined to.
  if (record.mousePresent) ConfineMouse(record);
}

}  // namespace shiptab

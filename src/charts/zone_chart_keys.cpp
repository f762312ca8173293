// The cursor keys and chart commands of the zone chart screens.
#include "charts/zone_chart_keys.h"

#include "ui/dialogs.h"
#include "ui/field_editor.h"

namespace shiptab {

// Turns the exit code of an edited cell into a cursor move or a chart command. The two functions
// know different codes, so a screen can offer a code to both: MoveZoneChartCursor answers whether
// it moved the cursor, HandleZoneChartCommand whether the screen is to end. The work on file and
// table goes through the caller's actions.
bool MoveZoneChartCursor(int16_t exitCode, int recordCount, int fieldCount, int& record,
                         int& field) {
  switch (exitCode) {
    case exit_code::kUp:
      record = record == 1 ? recordCount : record - 1;
      field = 1;
      return true;
    case exit_code::kEnter:
      if (field < fieldCount) {
        ++field;
        return true;
      }
      // Enter on the last field acts as Down: on record 96 of 96 it goes to record 1, field 1.
      [[fallthrough]];
    case exit_code::kDown:
      record = record == recordCount ? 1 : record + 1;
      field = 1;
      return true;
    default:
      return false;
  }
}

bool HandleZoneChartCommand(int16_t exitCode, bool& changed, const ZoneChartActions& actions) {
  switch (exitCode) {
    case exit_code::F(8):
      if (AskYesNo("Initalize chart") == 1) actions.writeBlankRows();
      return false;
    case exit_code::F(9):
      actions.print();
      return false;
    case exit_code::F(10):
      actions.writeAllRows();
      // With the flag cleared, an Escape right after F10 leaves without asking.
      changed = false;
      ShowMessageWaitKey({"", "- INFORMATION HAS BEEN SAVED -"}, 1);
      return false;
    case exit_code::kEsc:
      if (changed) {
        // Any answer but 1 reads the file back, which replaces the unsaved edits in the table.
        if (AskYesNo("You have made a change! Save before exiting") == 1) actions.writeAllRows();
        else actions.readAllRows();
      }
      return true;
    default:
      return false;
  }
}

}  // namespace shiptab

// The main menu's tables and the settings of its WindowRecord.
#include "app/main_menu.h"

#include "desk_services/program_state.h"

#include "terminal/keymap.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"

namespace shiptab {

namespace {

// Builds the menu bar's tables once and keeps the bar's record in the program state ready for use.
// SetUpUserInterface has to run before ApplyMenuSettings, because it stores the two initial
// attributes that the latter passes on. The numbers the menu bar reports are positions in these
// tables, and the dispatch table matches on the same numbers.
MainMenuDefinition BuildMainMenu() {
  MainMenuDefinition m;
  // Positions must agree with the constants in the header: texts[1][5] is "Quit to DOS", which is
  // kFunctions with kQuitToDos. Inserting a text in the middle shifts the later items onto other
  // operations.
  m.texts = {
      {},
      {"Functions", "Enter New Entry", "Delete Current Entry", "Update Current Entry",
       "Change Index", "Quit to DOS"},
      {"Print", "Shipping Labels", "COD Tags", "Manifest - Current Pickup Record",
       "Reprint Prior Manifest", "One COD Tag"},
      {"Charts", "Rate Chart", "US Zone Chart", "Canadian Zone Ground Chart",
       "Additional Rate Chart/Setup"},
      {"History", "History Toggle ON/OFF", "Delete Old History", "Billing History"},
      {"DataBases", "Customer Database", "Shipper Information", "Program Information",
       "Enter Shipper Number"},
  };
  const char* historyTitleHelp =
      "SWITCH BETWEEN CURRENT SHIPTAB AND ALL PRIOR SHIPPING HISTORY OR CHANGE INDEX.";
  // Has the same shape as the texts, so help[2][3] describes print item 3, the manifest. An item
  // added to one table needs its line in the other.
  m.help = {
      {},
      {"ENTER, UPDATE OR REVIEW SHIPTAB ENTRIES.",
       "ENTER A NEW ENTRY INTO THE CURRENT SHIPTAB LOG.",
       "DELETE THE CURRENT ENTRY FROM THE SHIPTAB LOG.",
       "UPDATE THE CURRENT ENTRY IN THE SHIPTAB LOG.",
       "SWITCH BETWEEN DIFFERENT INDEXES TO SORT INFORMATION SHOWN ON SCREEN.",
       "EXIT PROGRAM AND RETURN TO DOS."},
      {"PRINT PICKUP RECORD, SHIPPING LABELS AND COD TAGS.",
       "PRINT ALL SHIPPING LABELS OR ONLY ONE FOR THE CURRENT ENTRY.", "PRINT ALL COD TAGS.",
       "PRINT SHIPPING MANIFEST AND STORE SHIPPING HISTORY.",
       "REPRINT A PRIOR MANIFEST FROM INFORMATION CONTAINED IN HISTORY FILE.",
       "PRINT COD TAG FOR ONLY THIS SINGLE ENTRY."},
      {"UPDATE RATE AND ZONE CHARTS AND DEFAULT SHIPPER INFORMATION.",
       "UPDATE UPS RATE CHART.", "UPDATE US UPS ZONE CHART.",
       "UPDATE CANADIAN GROUND UPS ZONE CHART.",
       "UPDATE NEXT DAY AIR RATES AND SHIPPER SETUP INFORMATION."},
      {historyTitleHelp, "SWITCH BETWEEN CURRENT SHIPTAB AND PRIOR SHIPPING HISTORY.",
       "DELETE HISTORY PRIOR TO A GIVEN DATE.",
       "WORK WITH BILLING HISTORY FOR PRIOR PICKUP RECORDS."},
      {historyTitleHelp, "ADD, DELETE AND CHANGE CUSTOMERS FROM DATABASE",
       "UPDATE SHIPPER DEFAULT INFORMATION.", "PROGRAM INFORMATION AND COPYRIGHT NOTICE",
       "CHANGE SHIPPER NUMBER"},
  };
  EnableAllMenuItems(m);
  // F1, F5 and F6 have key rows in the dispatch table, and Dispatch itself translates F8.
  m.exitKeys = {std::string(1, '\r'), ScanKeyText(scan::kF1), ScanKeyText(scan::kF5),
                ScanKeyText(scan::kF6), ScanKeyText(scan::kF8)};
  return m;
}

}  // namespace

const MainMenuDefinition& MainMenu() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const MainMenuDefinition definition = BuildMainMenu();
  return definition;
}

void HideCursor(const ProgramState& state) {
  const WindowRecord& r = state.mainMenu;
  SetCursor(1, 1, false, r.normalCursorStart, r.normalCursorEnd);
}

void SetUpUserInterface(ProgramState& state) {
  WindowRecord& record = state.mainMenu;
  record = WindowRecord{};
  InitWindowRecord(record);
  // Copied after InitWindowRecord has filled the record and before any menu settings are laid on
  // it, so these remain the initial values.
  state.initialBarSelected = record.barSelectedAttribute;
  state.initialHighlight = record.highlightAttribute;
  (void)MainMenu();
  record.menuNumber = menu::kFunctions;
  record.itemNumber = 0;
  HideCursor(state);
}

void ApplyMenuSettings(const ProgramState& state, WindowRecord& record) {
  // Passes the attributes saved at set-up rather than those the record holds now.
  ApplyMenuBarSettings(record, IsColorMonitor(state.settings), state.initialBarSelected,
                       state.initialHighlight);
}

}  // namespace shiptab

// The dispatch table of the main loop.
#include "app/dispatch.h"

#include "app/exit.h"
#include "app/history_toggle.h"
#include "app/main_menu.h"
#include "app/menu_actions.h"
#include "app/program_information.h"
#include "desk/entry_files.h"
#include "desk_services/program_state.h"
#include "history/billing_history.h"
#include "history/delete_old_history.h"
#include "history/reprint.h"
#include "log/browsing.h"
#include "log/entry_form.h"
#include "log/save_entry.h"
#include "platform/dos_files.h"
#include "terminal/keymap.h"

namespace shiptab {

namespace {

using namespace condition;

// Turns a key press or a chosen menu item into a call, by searching a fixed table from top to
// bottom. Dispatch finds the row, and RunRow checks its condition bits against the program state
// before calling its function pointer. Key rows carry a scan code with menu and item 0, while menu
// rows carry scan code 0, so each of the two searches skips the other kind. The search ends at the
// first match, so a second row for the same key or item would never run.
constexpr DispatchRow kTable[] = {
    {scan::kF1, 0, 0, kNeedsEntry, &SearchByCurrentIndex},
    {scan::kF5, 0, 0, kNeedsEntry, &ShowPreviousEntry},
    {scan::kF6, 0, 0, kNeedsEntry, &ShowNextEntry},

    {0, menu::kFunctions, functions_item::kEnterNewEntry, kLogOnly, &EnterNewEntry},
    {0, menu::kFunctions, functions_item::kDeleteCurrentEntry, kLogOnly | kNeedsEntry, &DeleteCurrentEntry},
    {0, menu::kFunctions, functions_item::kUpdateCurrentEntry, kLogOnly | kNeedsEntry, &UpdateCurrentEntry},
    {0, menu::kFunctions, functions_item::kChangeIndex, kNeedsEntry, &ChangeIndex},
    {0, menu::kFunctions, functions_item::kQuitToDos, kNone, &QuitToDos},

    {0, menu::kPrint, print_item::kShippingLabels, kLogOnly | kNeedsEntry, &RunShippingLabels},
    {0, menu::kPrint, print_item::kCodTags, kLogOnly | kNeedsEntry, &RunCodTags},
    {0, menu::kPrint, print_item::kManifest, kLogOnly | kNeedsEntry, &RunManifest},
    {0, menu::kPrint, print_item::kReprintPriorManifest, kNone, &ReprintPriorManifest},
    {0, menu::kPrint, print_item::kOneCodTag, kLogOnly | kNeedsEntry, &RunOneCodTag},

    {0, menu::kCharts, charts_item::kRateChart, kNone, &RunRateChart},
    {0, menu::kCharts, charts_item::kUsZoneChart, kNone, &RunUsZoneChart},
    {0, menu::kCharts, charts_item::kCanadianZoneChart, kNone, &RunCanadianZoneChart},
    {0, menu::kCharts, charts_item::kAdditionalRateChart, kNone, &RunAdditionalCharges},

    {0, menu::kHistory, history_item::kHistoryToggle, kNone, &ToggleHistory},
    {0, menu::kHistory, history_item::kDeleteOldHistory, kHistoryExists, &DeleteOldHistoryFromMenu},
    {0, menu::kHistory, history_item::kBillingHistory, kNone, &ShowBillingHistory},

    {0, menu::kDataBases, databases_item::kCustomerDatabase, kNone, &RunCustomerDatabase},
    {0, menu::kDataBases, databases_item::kShipperInformation, kNone, &RunShipperInformation},
    {0, menu::kDataBases, databases_item::kProgramInformation, kNone, &ShowProgramInformation},
    {0, menu::kDataBases, databases_item::kEnterShipperNumber, kNone, &RunShipperNumber},
};

bool RunRow(ProgramState& state, const DispatchRow& row) {
  if (!ConditionsHold(state, row.conditions) || row.action == nullptr) return false;
  row.action(state);
  return true;
}

}  // namespace

std::span<const DispatchRow> DispatchTable() { return kTable; }

// Each set bit adds one test, and a mask of kNone passes without any. For example, kLogOnly |
// kNeedsEntry is 3: it needs a current entry and historyMode 0, and never looks for the file.
bool ConditionsHold(ProgramState& state, unsigned conditions) {
  if ((conditions & kNeedsEntry) && EntryIsAbsent(state.currentEntry)) return false;
  if ((conditions & kLogOnly) && state.historyMode != 0) return false;
  if ((conditions & kHistoryExists) && !DosFileExists(kHistoryFileName)) return false;
  return true;
}

bool Dispatch(ProgramState& state, int16_t scanCode, int16_t character, int16_t menu, int16_t item) {
  // F8 has no row of its own. It replaces the menu and item passed in and skips the key search, so
  // the Enter New Entry row decides, including its kLogOnly condition.
  if (character == 0 && scanCode == scan::kF8) {
    menu = menu::kFunctions;
    item = functions_item::kEnterNewEntry;
  } else if (character == 0 && scanCode != 0) {
    // A matching key returns here even when its conditions fail, so it never falls through to the
    // item. A key without a row does go on to the item search below.
    for (const DispatchRow& row : kTable)
      if (row.scanCode != 0 && row.scanCode == scanCode) return RunRow(state, row);
  }
  if (item <= 0) return false;
  for (const DispatchRow& row : kTable)
    if (row.scanCode == 0 && row.menu == menu && row.item == item) return RunRow(state, row);
  return false;
}

}  // namespace shiptab

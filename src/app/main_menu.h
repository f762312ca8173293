// The main menu bar of the shipping log: its five menus with every text and
// help line, the hot keys, the exit keys (Enter, F1, F5, F6, F8), the
// user-interface set-up that prepares the menu bar's WindowRecord, and the
// menu settings laid on that record before every call in colour or
// monochrome. Pure tables and record fields; relies on the toolkit's menu
// bar types and settings and on the chart records (the ColorMonitor option).
#pragma once

#include <cstdint>

#include "desk/chart_records.h"
#include "ui/menu_bar_settings.h"
#include "ui/pull_down_menu.h"
#include "ui/window_record.h"

namespace shiptab {

struct ProgramState;

// Menu numbers and the items of each menu.
namespace menu {
constexpr int16_t kFunctions = 1, kPrint = 2, kCharts = 3, kHistory = 4, kDataBases = 5;
}
namespace functions_item {
constexpr int16_t kEnterNewEntry = 1, kDeleteCurrentEntry = 2, kUpdateCurrentEntry = 3,
                  kChangeIndex = 4, kQuitToDos = 5;
}
namespace print_item {
constexpr int16_t kShippingLabels = 1, kCodTags = 2, kManifest = 3, kReprintPriorManifest = 4,
                  kOneCodTag = 5;
}
namespace charts_item {
constexpr int16_t kRateChart = 1, kUsZoneChart = 2, kCanadianZoneChart = 3,
                  kAdditionalRateChart = 4;
}
namespace history_item {
constexpr int16_t kHistoryToggle = 1, kDeleteOldHistory = 2, kBillingHistory = 3;
}
namespace databases_item {
constexpr int16_t kCustomerDatabase = 1, kShipperInformation = 2, kProgramInformation = 3,
                  kEnterShipperNumber = 4;
}

// The menu definition handed to PullDownMenu: texts and help lines indexed
// [menu][item] (row 0 unused, item 0 the title), no item disabled, every hot
// key on the first letter, and the exit keys in the order Enter, F1, F5,
// F6, F8.
using MainMenuDefinition = MenuDefinition;
const MainMenuDefinition& MainMenu();

// The user-interface set-up, the first step of start-up: InitWindowRecord on
// the menu bar's record state.mainMenu, shared with the main loop (throws
// ConsoleUnavailable when no console is active), the menu definition, the
// bar on menu 1, the cursor hidden.
void SetUpUserInterface(ProgramState& state);

// The menu settings laid on `record` before every call of the menu bar:
// mode 0, bar row 1, help row 25, item 0 (the menu number is kept), and the
// colour attributes when the ColorMonitor option of `settings` is set, the
// monochrome ones otherwise.
void ApplyMenuSettings(const ProgramState& state, WindowRecord& record);

// Hides the hardware cursor.
void HideCursor(const ProgramState& state);

}  // namespace shiptab

// Dispatch-table adapters for the screens and reports of other subsystems.
#include "app/menu_actions.h"

#include "app/shipping_date_box.h"
#include "charts/additional_charges_screen.h"
#include "charts/canadian_zone_chart_screen.h"
#include "charts/rate_chart_screen.h"
#include "charts/shipper_information_screen.h"
#include "charts/shipper_number_screen.h"
#include "charts/us_zone_chart_screen.h"
#include "customers/customer_database_screen.h"
#include "desk_services/program_state.h"
#include "print/cod_tag.h"
#include "print/finalisation.h"
#include "print/label_selection.h"

namespace shiptab {

// Gives screens and reports the one signature that the dispatch table's function pointers need.
// Most of these functions only forward the program state; the customer database also restores the
// current index, and three of the print operations first ask for a shipping date.
void RunUsZoneChart(ProgramState& state) { EditUsZoneChart(state); }
void RunCanadianZoneChart(ProgramState& state) { EditCanadianZoneChart(state); }
void RunRateChart(ProgramState& state) { EditRateChart(state); }
void RunAdditionalCharges(ProgramState& state) { EditAdditionalCharges(state); }
void RunShipperInformation(ProgramState& state) { EditShipperInformation(state); }
void RunShipperNumber(ProgramState& state) { EditShipperNumber(state); }
// The customer database leaves the customer index in the current index; the
// log's own index comes back afterwards.
void RunCustomerDatabase(ProgramState& state) {
  // Taken by value before the call, since the screen works on the same state and changes the
  // field.
  const int16_t logIndex = state.currentIndex;
  CustomerDatabaseScreen(state);
  state.currentIndex = logIndex;
}
void RunShippingLabels(ProgramState& state) { PrintShippingLabelsAction(state); }
// The date box is an argument, so it is shown and answered before the printing action starts.
// Nothing is remembered between calls: each print operation that uses a date asks again.
void RunCodTags(ProgramState& state) { PrintAllCodTagsAction(state, AskShippingDate()); }
void RunOneCodTag(ProgramState& state) { PrintOneCodTagAction(state, AskShippingDate()); }
void RunManifest(ProgramState& state) { PrintManifestOfCurrentPickup(state, AskShippingDate()); }

}  // namespace shiptab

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
#include "log/program_state.h"
#include "print/cod_tag.h"
#include "print/finalisation.h"
#include "print/label_selection.h"

namespace shiptab {

void RunUsZoneChart() { EditUsZoneChart(State()); }
void RunCanadianZoneChart() { EditCanadianZoneChart(State()); }
void RunRateChart() { EditRateChart(State()); }
void RunAdditionalCharges() { EditAdditionalCharges(State()); }
void RunShipperInformation() { EditShipperInformation(State()); }
void RunShipperNumber() { EditShipperNumber(State()); }
// The customer database leaves the customer index in the current index; the
// log's own index comes back afterwards.
void RunCustomerDatabase() {
  const int16_t logIndex = State().currentIndex;
  CustomerDatabaseScreen(State());
  State().currentIndex = logIndex;
}
void RunShippingLabels() { PrintShippingLabelsAction(State()); }
void RunCodTags() { PrintAllCodTagsAction(State(), AskShippingDate()); }
void RunOneCodTag() { PrintOneCodTagAction(State(), AskShippingDate()); }
void RunManifest() { PrintManifestOfCurrentPickup(AskShippingDate()); }

}  // namespace shiptab

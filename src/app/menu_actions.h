// The operations of the dispatch table that belong to other subsystems,
// adapted to the table's plain `void()` form: each calls its screen or
// report on the program state, plus the steps the main loop adds around it
// (the shipping-date box, re-reading the first entry, reopening the files).
#pragma once

namespace shiptab {

void RunUsZoneChart();
void RunCanadianZoneChart();
void RunRateChart();
void RunAdditionalCharges();
void RunShipperInformation();
void RunShipperNumber();
void RunCustomerDatabase();
void RunShippingLabels();
void RunCodTags();
void RunOneCodTag();
// Print, Manifest - Current Pickup Record: the shipping-date box, then the
// manifest and the finalisation of the pickup in the log.
void RunManifest();

}  // namespace shiptab

// The operations of the dispatch table that belong to other subsystems,
// adapted to the table's plain `void()` form: each calls its screen or
// report on the program state, plus the steps the main loop adds around it
// (the shipping-date box, re-reading the first entry, reopening the files).
#pragma once

namespace shiptab {

struct ProgramState;

void RunUsZoneChart(ProgramState& state);
void RunCanadianZoneChart(ProgramState& state);
void RunRateChart(ProgramState& state);
void RunAdditionalCharges(ProgramState& state);
void RunShipperInformation(ProgramState& state);
void RunShipperNumber(ProgramState& state);
void RunCustomerDatabase(ProgramState& state);
void RunShippingLabels(ProgramState& state);
void RunCodTags(ProgramState& state);
void RunOneCodTag(ProgramState& state);
// Print, Manifest - Current Pickup Record: the shipping-date box, then the
// manifest and the finalisation of the pickup in the log.
void RunManifest(ProgramState& state);

}  // namespace shiptab

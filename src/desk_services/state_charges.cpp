// The charges of an entry over the program state.
#include "desk_services/state_charges.h"

#include "desk_services/program_state.h"

namespace shiptab {

Currency ComputeEntryCharges(ProgramState& state, const ShipmentEntry& entry) {
  return ComputeEntryCharges(entry, state.settings, ZoneRatesFor(state.chartFiles, state.rateRecord, entry));
}

ChargeParts ComputeChargeParts(ProgramState& state, const ShipmentEntry& entry) {
  return ComputeChargeParts(entry, state.settings, ZoneRatesFor(state.chartFiles, state.rateRecord, entry));
}

}  // namespace shiptab

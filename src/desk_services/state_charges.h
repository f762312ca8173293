// The charges of an entry over the program state: the shipper settings in
// memory and record ZONE of "upsrates.dat" read afresh into the shared rate
// buffer. Relies on the computations of desk/charges.h (brought in here).
#pragma once

#include "desk/charges.h"

namespace shiptab {

struct ProgramState;

// The total of desk/charges.h with the settings of `state` and record ZONE of
// the rate file, read into state.rateRecord only when a rate is needed.
// Throws PlatformFailure when the rate file cannot be read.
Currency ComputeEntryCharges(ProgramState& state, const ShipmentEntry& entry);

// The shown parts and the total, from the same inputs.
ChargeParts ComputeChargeParts(ProgramState& state, const ShipmentEntry& entry);

}  // namespace shiptab

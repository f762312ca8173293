// The UPS charges of one shipment entry, computed on demand from the entry,
// the shipper settings (additional charges and letter rates) and the rate
// chart of the entry's zone; nothing computed is stored in the entry. All
// amounts are exact Currency. The computations take the rate record of the
// entry's zone; ZoneRatesFor reads it from "upsrates.dat" when one is needed
// (the forms over the program state are in desk_services/state_charges.h).
// An amount that leaves the 64-bit range throws PlatformFailure
// (ArithmeticOverflow), as any run-time overflow does.
#pragma once

#include <cstdint>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk/shipment_entry.h"
#include "records/field_types.h"

namespace shiptab {

// The weight a package is charged for: 25 when LBS is below 25 and OS is set
// (an oversize package counts as 25 pounds at least), otherwise LBS.
int BilledWeight(const ShipmentEntry& entry);

// Units of declared value charged: 0 when `value` is 100.00 or less,
// otherwise the whole part of (value + 99) / 100, minus 1 (200.50 -> 1).
int64_t InsuranceUnits(Currency value);

// Insurance units x insuranceCharge.
Currency InsuranceCharge(const ShipmentEntry& entry, const ShipperSettings& settings);

// True for the zones that have a letter rate: 12, 14-16, 22, 24-26, 87-89.
bool ZoneHasLetterRate(int zone);
// The letter rate of `zone`, or 0 for a zone without one.
Currency LetterRate(const ShipperSettings& settings, int zone);

// The parts of an entry's charge as the main screen shows them.
struct ChargeParts {
  Currency freight = 0;     // letter rate, or rate (+ residential surcharge)
  Currency insurance = 0;   // insurance charge
  Currency cod = 0;         // codCharge when COD is not 0
  Currency callTag = 0;     // callTagCharge when CALLTAG is set
  Currency groundTrac = 0;  // groundTracCharge when GROUNDTRAC is set
  Currency total = 0;       // ComputeEntryCharges
};

// The total charge of `entry`, given the rate record of its zone (ignored
// for letters and for zones of 1 or less):
//  extras = residentialCharge (package, ZONE < 12, RESDEL) + groundTracCharge
//  (GROUNDTRAC) + insurance (VALUE > 100.00) + codCharge (COD != 0) +
//  callTagCharge (CALLTAG);
//  a letter (LBS 99): its zone's letter rate + extras, or 0 in a zone
//  without one; a package: 0 when ZONE <= 1 or LBS <= 0, otherwise
//  rate[billed weight] + extras. A weight with no rate (71 to 98, or above
//  99, possible only in files written by other means) also gives 0; in
//  every 0 case the extras are not added.
Currency ComputeEntryCharges(const ShipmentEntry& entry, const ShipperSettings& settings,
                             const RateRecord& zoneRates);

// The shown parts and the total, from the same inputs as ComputeEntryCharges.
// The parts are shown as they are: for an entry without an applicable rate
// the total is 0 while insurance, COD, call tag and Gnd Trac still show
// their amounts.
ChargeParts ComputeChargeParts(const ShipmentEntry& entry, const ShipperSettings& settings,
                               const RateRecord& zoneRates);

// The rate record of the entry's zone: record ZONE of the rate file of
// `files`, read afresh into `buffer` only when the computation uses it (a
// package of zone 2 or above); otherwise `buffer` as it is. Throws
// PlatformFailure when the rate file cannot be read.
const RateRecord& ZoneRatesFor(ChartFiles& files, RateRecord& buffer, const ShipmentEntry& entry);

// The service classes the manifest counts pieces, weights and charges in,
// 2 to 14, and 0 for none. A package's class comes from its zone: 2 to 8
// Ground (the class is the zone), 9 Canada Ground (51-54), 10 Next Day Air
// (22-26), 12 2nd Day Air (12-16), 13 Canada Air (87-89), 14 3 Day Select
// (32-38), 0 any other zone. A letter's: 13 in zones 87-89, 11 in 22-26,
// 12 in every other zone.
constexpr int kNoServiceClass = 0;
int PackageServiceClass(int zone);
int LetterServiceClass(int zone);
// The class of `entry`: LetterServiceClass for a letter (LBS 99), otherwise
// PackageServiceClass.
int ServiceClass(const ShipmentEntry& entry);

}  // namespace shiptab

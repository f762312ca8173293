// The bill of one finalised pickup, byte for byte as "upsbill.dat" holds it:
// its pickup record number, its shipping date and the UPS total revenue of
// its manifest. A plain struct of little-endian fields; touches nothing.
// Relies on records/field_types.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/field_types.h"

namespace shiptab {

struct BillingRecord {
  Le32 pickupRecord;  // pickup record number of the finalised pickup
  Le32 shipDate;      // shipping date as a Julian Day Number; 0 for a date that was not valid
  Le64 amount;        // UPS total revenue of the pickup's manifest (Currency)
};
static_assert(sizeof(BillingRecord) == 16);
static_assert(offsetof(BillingRecord, pickupRecord) == 0);
static_assert(offsetof(BillingRecord, shipDate) == 4);
static_assert(offsetof(BillingRecord, amount) == 8);

constexpr uint16_t kBillingRecordSize = sizeof(BillingRecord);

}  // namespace shiptab

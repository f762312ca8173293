// The billing history "upsbill.dat": one BillingRecord per finalised pickup,
// keyed by pickup record number (key 0, signed, unique) and by shipping date
// (key 1, unsigned, duplicates). Holds the file's name, keys and creation;
// the finalisation adds the bills, the billing history screen reviews them.
// Touches the file only through the keyword layer.
#pragma once

#include <cstdint>
#include <string>

#include "desk/billing_record.h"

namespace shiptab {

constexpr char kBillingFileName[] = "upsbill.dat";

constexpr int16_t kBillPickupKey = 0;  // pickupRecord, 4-byte signed, no duplicates
constexpr int16_t kBillDateKey = 1;    // shipDate, 4-byte unsigned, duplicates

// The 4-byte little-endian key buffer of a 32-bit number (the pickup record
// keys of the billing and history files).
std::string FourByteKey(int32_t number);

// Creates `file` (normally "upsbill.dat", normalised in place) as the billing
// history: 16-byte records, page size 1024, keys 0 and 1 above. Replaces an
// existing file of that name. Leaves the status of the create request in
// RecordManagerStatus.
void CreateBillingFile(std::string& file);

}  // namespace shiptab

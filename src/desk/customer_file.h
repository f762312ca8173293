// The customer file "upscust.dat": its creation specification (445-byte
// records, eight keys) and its creation through the keyword layer. Opening
// and reading are the callers' (with kCustomerRecordSize). Touches only that
// keyed file, through records/keyword_layer.h.
#pragma once

#include <cstdint>

namespace shiptab {

// Number of keys of "upscust.dat"; keys 0 to 4 are the customer indexes 1 to 5.
constexpr uint16_t kCustomerKeyCount = 8;

// Creates "upscust.dat" empty (an existing file of that name is replaced):
// 445-byte records, page size 1024, file flags 0, no preallocation, keys
//  0 account number   (1, 15, modifiable, string), unique;
//  1 receiver name    (16, 30, duplicates, modifiable, null key of blanks);
//  2 receiver company (46, 30, as key 1);
//  3 ZIP code         (76, 10, duplicates, modifiable);
//  4 phone number     (86, 10, as key 1);
//  5, 6, 7 reserved   (96, 4, signed integer; 100, 3; 103, 5, null of blanks).
// Leaves the result in RecordManagerStatus (20 without a record manager).
void CreateCustomerFile();

}  // namespace shiptab

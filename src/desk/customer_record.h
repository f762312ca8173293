// The customer record: one consignee of the customer database, 445 bytes in
// the keyed file "upscust.dat", written byte for byte. Text fields are
// blank-padded when a screen writes them; every field no screen writes keeps
// the zero bytes of the blank record. Touches nothing; relies on
// records/field_types.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/field_types.h"

namespace shiptab {

struct CustomerRecord {
  char accountNumber[15];    // "Account No": unique, upper case (key 0)
  char receiverName[30];     // "Name/Attn": may be blank (key 1)
  char receiverCompany[30];  // "Company" (key 2)
  char zipCode[10];          // "Zip Code": US ZIP or "A9A 9A9" (key 3)
  char phoneNumber[10];      // key 4; no screen writes it
  Le32 reserved95;           // key 5; never written
  char reserved99[3];        // key 6; never written
  char reserved102[5];       // key 7; never written
  char reserved107[14];      // never written
  char address[30];          // "Address"
  char city[20];             // "City"; the screens write at most 18 characters
  char state[30];            // two-letter US state, or a Canadian province written out
  char reserved201[50];      // never written
  Le16 customerFlags;        // kResidentialCustomer; other bits kept as read
  char reserved253[150];     // never written
  Le16 zone;                 // the customer's UPS zone; 0 while none is set
  char reserved405[40];      // never written
};

static_assert(sizeof(CustomerRecord) == 445);
static_assert(offsetof(CustomerRecord, accountNumber) == 0);
static_assert(offsetof(CustomerRecord, receiverName) == 15);
static_assert(offsetof(CustomerRecord, receiverCompany) == 45);
static_assert(offsetof(CustomerRecord, zipCode) == 75);
static_assert(offsetof(CustomerRecord, phoneNumber) == 85);
static_assert(offsetof(CustomerRecord, reserved95) == 95);
static_assert(offsetof(CustomerRecord, reserved99) == 99);
static_assert(offsetof(CustomerRecord, reserved102) == 102);
static_assert(offsetof(CustomerRecord, reserved107) == 107);
static_assert(offsetof(CustomerRecord, address) == 121);
static_assert(offsetof(CustomerRecord, city) == 151);
static_assert(offsetof(CustomerRecord, state) == 171);
static_assert(offsetof(CustomerRecord, reserved201) == 201);
static_assert(offsetof(CustomerRecord, customerFlags) == 251);
static_assert(offsetof(CustomerRecord, reserved253) == 253);
static_assert(offsetof(CustomerRecord, zone) == 403);
static_assert(offsetof(CustomerRecord, reserved405) == 405);

constexpr uint16_t kCustomerRecordSize = sizeof(CustomerRecord);

// Bit of customerFlags: the customer takes residential delivery.
constexpr int16_t kResidentialCustomer = 4;

// The blank customer: 445 zero bytes, standing for "no current customer".
inline CustomerRecord BlankCustomer() {
  CustomerRecord c;
  std::memset(&c, 0, sizeof c);
  return c;
}

// True when the residential bit is set.
inline bool IsResidentialCustomer(const CustomerRecord& c) {
  return (c.customerFlags.get() & kResidentialCustomer) != 0;
}

}  // namespace shiptab

// The shipment entry: the 246-byte record of one package, the same in the
// log "shiptab.dat", the history "upshist.dat" and the reprint work file
// "upstemp.dat". Field names are the column names of the history table.
// Text fields are blank-padded; bytes never written are zero; an entry whose
// REFERENCE begins with a zero byte is absent.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/field_types.h"

namespace shiptab {

struct ShipmentEntry {
  char REFERENCE[11];     // reference number, unique within each file
  char NAME[30];          // "Attention"
  char COMPANY[30];       // "Company/Acc #"
  char ADDRESS[30];
  char CITY[18];
  char STATE[30];         // two-letter US state, or a Canadian province written out
  char ZIP[7];            // five-digit ZIP, or Canadian postal code "A9A 9A9"
  Le16 RESDEL;            // residential delivery: 1 yes, 0 no
  Le16 ZONE;              // UPS zone; 0 while none is set
  Le16 LBS;               // weight in pounds 1..70; 99 is a UPS letter
  Le16 OS;                // oversize: 1 yes, 0 no
  Le64 VALUE;             // declared value (Currency)
  Le64 COD;               // amount to collect (Currency); 0 means not COD
  Le16 CALLTAG;           // call tag issued: 1 yes, 0 no
  Le64 TAG;               // reserved: kept as read
  Le64 INSURANCE;         // reserved: kept as read
  Le64 COST;              // reserved: kept as read
  char INSTRUCTIONS[20];  // printed on the COD tag
  Le32 PICKUPRECORD;      // pickup record number of the finalised pickup; 0 in the log
  Le32 SHIPDATE;          // shipping date as a Julian Day Number; 0 in the log
  Le16 GROUNDTRAC;        // UPS Ground Track: 1 yes, 0 no
  char ALTCONTROL[10];    // alternate control number
};

static_assert(sizeof(ShipmentEntry) == 246);
static_assert(offsetof(ShipmentEntry, NAME) == 11);
static_assert(offsetof(ShipmentEntry, COMPANY) == 41);
static_assert(offsetof(ShipmentEntry, ADDRESS) == 71);
static_assert(offsetof(ShipmentEntry, CITY) == 101);
static_assert(offsetof(ShipmentEntry, STATE) == 119);
static_assert(offsetof(ShipmentEntry, ZIP) == 149);
static_assert(offsetof(ShipmentEntry, RESDEL) == 156);
static_assert(offsetof(ShipmentEntry, ZONE) == 158);
static_assert(offsetof(ShipmentEntry, LBS) == 160);
static_assert(offsetof(ShipmentEntry, OS) == 162);
static_assert(offsetof(ShipmentEntry, VALUE) == 164);
static_assert(offsetof(ShipmentEntry, COD) == 172);
static_assert(offsetof(ShipmentEntry, CALLTAG) == 180);
static_assert(offsetof(ShipmentEntry, TAG) == 182);
static_assert(offsetof(ShipmentEntry, INSURANCE) == 190);
static_assert(offsetof(ShipmentEntry, COST) == 198);
static_assert(offsetof(ShipmentEntry, INSTRUCTIONS) == 206);
static_assert(offsetof(ShipmentEntry, PICKUPRECORD) == 226);
static_assert(offsetof(ShipmentEntry, SHIPDATE) == 230);
static_assert(offsetof(ShipmentEntry, GROUNDTRAC) == 234);
static_assert(offsetof(ShipmentEntry, ALTCONTROL) == 236);

constexpr uint16_t kShipmentEntrySize = sizeof(ShipmentEntry);

// The blank entry: 246 zero bytes, standing for "no current entry".
inline ShipmentEntry BlankEntry() {
  ShipmentEntry e;
  std::memset(&e, 0, sizeof e);
  return e;
}

// The entry whose record bytes are `bytes` (as a read of the log or the
// history returns them; bytes beyond a short record stay zero).
inline ShipmentEntry EntryFromBytes(std::string_view bytes) {
  ShipmentEntry e = BlankEntry();
  std::memcpy(&e, bytes.data(), std::min(bytes.size(), sizeof e));
  return e;
}

// True when the entry is absent (its REFERENCE begins with a zero byte).
inline bool EntryIsAbsent(const ShipmentEntry& e) { return FieldIsAbsent(e.REFERENCE); }

}  // namespace shiptab

// The history records written by earlier versions of the system, as the
// conversion utilities read them: the 229-byte `LegacyHistoryRow` of the
// oldest history (the rows of the ISAM table "UPSTable" and the keyed file
// isamlift makes of them) and the 241-byte `InterimHistoryRecord` that
// layoutlift turns into `ShipmentEntry`. Plain layouts only; the fields mean
// what the fields of the same name in `ShipmentEntry` mean.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/field_types.h"

namespace shiptab {

// One row of the oldest history; its reference has 6 characters.
struct LegacyHistoryRow {
  char REFERENCE[6];
  char NAME[30];
  char COMPANY[30];
  char ADDRESS[30];
  char CITY[18];
  char STATE[30];
  char ZIP[7];
  Le16 RESDEL;
  Le16 ZONE;
  Le16 LBS;
  Le16 OS;
  Le64 VALUE;      // Currency
  Le64 COD;        // Currency
  Le16 CALLTAG;
  Le64 TAG;        // Currency
  Le64 INSURANCE;  // Currency
  Le64 COST;       // Currency
  char INSTRUCTIONS[20];
  Le32 PICKUPRECORD;
  Le32 SHIPDATE;   // Julian Day Number
};

static_assert(sizeof(LegacyHistoryRow) == 229);
static_assert(offsetof(LegacyHistoryRow, NAME) == 6);
static_assert(offsetof(LegacyHistoryRow, COMPANY) == 36);
static_assert(offsetof(LegacyHistoryRow, ADDRESS) == 66);
static_assert(offsetof(LegacyHistoryRow, CITY) == 96);
static_assert(offsetof(LegacyHistoryRow, STATE) == 114);
static_assert(offsetof(LegacyHistoryRow, ZIP) == 144);
static_assert(offsetof(LegacyHistoryRow, RESDEL) == 151);
static_assert(offsetof(LegacyHistoryRow, ZONE) == 153);
static_assert(offsetof(LegacyHistoryRow, LBS) == 155);
static_assert(offsetof(LegacyHistoryRow, OS) == 157);
static_assert(offsetof(LegacyHistoryRow, VALUE) == 159);
static_assert(offsetof(LegacyHistoryRow, COD) == 167);
static_assert(offsetof(LegacyHistoryRow, CALLTAG) == 175);
static_assert(offsetof(LegacyHistoryRow, TAG) == 177);
static_assert(offsetof(LegacyHistoryRow, INSURANCE) == 185);
static_assert(offsetof(LegacyHistoryRow, COST) == 193);
static_assert(offsetof(LegacyHistoryRow, INSTRUCTIONS) == 201);
static_assert(offsetof(LegacyHistoryRow, PICKUPRECORD) == 221);
static_assert(offsetof(LegacyHistoryRow, SHIPDATE) == 225);

constexpr uint16_t kLegacyHistoryRowSize = sizeof(LegacyHistoryRow);

// One record of the intermediate history: the legacy row followed by the
// Ground Track flag and the alternate control number.
struct InterimHistoryRecord {
  LegacyHistoryRow row;
  Le16 GROUNDTRAC;
  char ALTCONTROL[10];
};

static_assert(sizeof(InterimHistoryRecord) == 241);
static_assert(offsetof(InterimHistoryRecord, GROUNDTRAC) == 229);
static_assert(offsetof(InterimHistoryRecord, ALTCONTROL) == 231);

constexpr uint16_t kInterimHistoryRecordSize = sizeof(InterimHistoryRecord);

}  // namespace shiptab

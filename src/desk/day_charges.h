// The charges of shipment entries with the charts of the day: the shipper
// settings and every rate chart read once from the data directory, then
// ComputeEntryCharges for each entry, as the manifest computes it for a
// pickup (the manifest reads the same rate record afresh for every entry).
// For the bulk readers that price many entries: the exports and the
// owner's report. Reads "upsshipr.dat" and "upsrates.dat" through
// chart_reading.h (missing files and records read as zero bytes); creates
// nothing. File failures throw PlatformFailure, as does an amount beyond
// the 64-bit range.
#pragma once

#include "desk/chart_reading.h"
#include "desk/chart_records.h"
#include "desk/shipment_entry.h"
#include "records/field_types.h"

namespace shiptab {

class DayCharges {
 public:
  // Reads the settings and rate charts of the current directory.
  DayCharges();
  // With charts already in memory.
  DayCharges(const ShipperSettings& settings, const RateTable& rates);

  // The total charge of `entry` (ComputeEntryCharges with the rate record of
  // its zone; a zone without a record of the table has every rate 0).
  Currency operator()(const ShipmentEntry& entry) const;

  const ShipperSettings& settings() const { return settings_; }

 private:
  ShipperSettings settings_;
  RateTable rates_;
};

}  // namespace shiptab

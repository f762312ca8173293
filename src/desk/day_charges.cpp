// Charges of many entries from charts read once.
#include "desk/day_charges.h"

#include "desk/charges.h"

namespace shiptab {

// Prices entries from settings and rate charts held in memory: construction fills both, then each
// call picks the rate record by zone.
DayCharges::DayCharges() : settings_(ReadSettings()), rates_(ReadRateCharts()) {}

DayCharges::DayCharges(const ShipperSettings& settings, const RateTable& rates)
    : settings_(settings), rates_(rates) {}

Currency DayCharges::operator()(const ShipmentEntry& entry) const {
  static const RateRecord kNoRates{};
  const int zone = entry.ZONE.get();
  // Zone 0 and negative zones must fail here, before the cast to size_t.
  const bool inTable = zone >= 1 && zone < static_cast<int>(rates_.size());
  return ComputeEntryCharges(entry, settings_, inTable ? rates_[static_cast<size_t>(zone)] : kNoRates);
}

}  // namespace shiptab

// Zone chart rows as the tests put them into a chart or the program state:
// a US row by ZIP prefixes and its four service zones, a Canadian row by
// postal prefixes and its zone. Relies only on the chart record layouts.
#pragma once

#include <cstdint>
#include <cstring>

#include "desk/chart_records.h"

namespace shiptab {

// A US chart row: prefixes low..high and the four service zones.
inline ZoneRecord UsZoneRow(int low, int high, int ground, int select, int second, int next) {
  ZoneRecord row{};
  row.lowPrefix = static_cast<int16_t>(low);
  row.highPrefix = static_cast<int16_t>(high);
  row.groundZone = static_cast<int16_t>(ground);
  row.threeDaySelectZone = static_cast<int16_t>(select);
  row.secondDayAirZone = static_cast<int16_t>(second);
  row.nextDayAirZone = static_cast<int16_t>(next);
  return row;
}

// A Canadian chart row: the 3 bytes of `low`, the 4 bytes of `high`, the zone.
inline CanadianZoneRecord CanadianZoneRow(const char* low, const char* high, int zone) {
  CanadianZoneRecord row{};
  std::memcpy(row.lowPrefix, low, 3);
  std::memcpy(row.highPrefix, high, 4);
  row.zone = static_cast<int16_t>(zone);
  return row;
}

}  // namespace shiptab

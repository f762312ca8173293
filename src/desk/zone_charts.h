// The zone charts searched: from a consignee's state field and ZIP or
// postal code to a UPS zone, through the US chart (ZIP prefixes) or the
// Canadian chart (postal-code prefixes), with the four service zones of a
// US match. Pure functions over the chart records; touches no file and no
// screen (the entry form's lookup with its warning is
// desk_services/zone_lookup.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "desk/chart_records.h"

namespace shiptab {

// The four zones of one US chart row, in this order.
enum ServiceZoneIndex { kGroundService = 0, kThreeDaySelectService = 1, kSecondDayAirService = 2,
                        kNextDayAirService = 3 };
// The layout of ProgramState::serviceZones.
using ServiceZoneList = std::array<int16_t, 4>;

// The ZIP prefix of a ZIP field: its first three characters read as a decimal
// numeral (leading blanks skipped, reading stops at the first character that
// cannot continue the number; empty or non-numeric text gives 0), rounded to
// the nearest whole number (halves to even) and kept within 16 bits.
// "005" gives 5, "ABC" gives 0.
int16_t ZipPrefix(std::string_view zip);

// True when `state` (trailing blanks and zero bytes aside) is shorter than
// 3 characters: a US address, looked up in the US chart.
bool IsUsState(std::string_view state);

// The zone of a consignee. `state` is the state field (up to 30 characters),
// `zip` the ZIP or postal-code field (7 characters); zero bytes count as
// blanks.
//  - A US address (IsUsState): the first row of the US chart `us` (records
//    1..192) with lowPrefix <= ZipPrefix(zip) <= highPrefix gives its
//    groundZone, and its four zones are written into `services` when given.
//  - Otherwise a Canadian address: the first row of `canadian` (records
//    1..168) whose lowPrefix (3 bytes) <= the first three characters of
//    `zip` <= highPrefix (4 bytes), compared as byte strings (a prefix is
//    the smaller), gives its zone; `services` is untouched.
// Returns the zone, or 0 when no row matches or the row's zone is 0.
int16_t FindZone(const ZoneTable& us, const CanadianZoneTable& canadian, std::string_view state,
                 std::string_view zip, ServiceZoneList* services = nullptr);

}  // namespace shiptab

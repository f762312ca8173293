// The zone lookup of the entry form: from the consignee's state field and
// ZIP or postal code to a UPS zone, through the US chart (ZIP prefixes) or
// the Canadian chart (postal-code prefixes) held in the program state, which
// also keeps the four service zones of the last US match that the entry
// form offers in its zone selection. Shows the warning box when nothing is
// found; touches no file.
#pragma once

#include <string_view>

#include "desk/zone_charts.h"  // ZipPrefix, FindZone, ServiceZoneList

namespace shiptab {

struct ProgramState;

// The zone of a consignee. `state` is the state field (up to 30 characters),
// `zip` the ZIP or postal-code field (7 characters); zero bytes count as
// blanks.
//  - A state shorter than 3 characters once trailing blanks are removed is a
//    US address: the first row of the US chart (records 1..192) with
//    lowPrefix <= ZipPrefix(zip) <= highPrefix gives its groundZone, and its
//    four zones are copied into program.serviceZones.
//  - Otherwise it is a Canadian address: the first row of the Canadian chart
//    (records 1..168) whose lowPrefix (3 bytes) <= the first three
//    characters of `zip` <= highPrefix (4 bytes), compared as byte strings
//    (a prefix is the smaller), gives its zone; the service zones are untouched.
// Returns the zone, or 0 after showing the warning box "Zip Code <zip> was
// NOT" / "found in the UPS zone chart." / "Please enter the zone code
// manually." (waiting for a key) when no row matches or the row's zone is 0.
int16_t LookupZone(ProgramState& program, std::string_view state, std::string_view zip);

}  // namespace shiptab

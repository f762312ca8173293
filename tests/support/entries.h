// Shipment entries as the tests put them on file: a blank entry with a
// reference, a name, a company and the same Springfield address, for tests
// to fill in the zone, weight and whatever else they look at. Relies only
// on the shipment entry layout and its text helpers.
#pragma once

#include <string>

#include "desk/shipment_entry.h"

namespace shiptab {

// A blank entry with `reference`, `name`, `company`, the address 1 MAIN ST,
// SPRINGFIELD, IL 62701, and blank instructions and alternate control.
inline ShipmentEntry AddressedEntry(const std::string& reference, const std::string& name,
                                    const std::string& company) {
  ShipmentEntry e = BlankEntry();
  SetFieldText(e.REFERENCE, reference);
  SetFieldText(e.NAME, name);
  SetFieldText(e.COMPANY, company);
  SetFieldText(e.ADDRESS, "1 MAIN ST");
  SetFieldText(e.CITY, "SPRINGFIELD");
  SetFieldText(e.STATE, "IL");
  SetFieldText(e.ZIP, "62701");
  SetFieldText(e.INSTRUCTIONS, "");
  SetFieldText(e.ALTCONTROL, "");
  return e;
}

}  // namespace shiptab

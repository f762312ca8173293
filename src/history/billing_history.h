// The billing history "upsbill.dat": one BillingRecord per finalised pickup,
// keyed by pickup record number (key 0, signed, unique) and by shipping date
// (key 1, unsigned, duplicates; desk/billing_file.h). Holds the list
// line of a bill, and ShowBillingHistory, the History menu's screen on which
// the operator reviews the bills and deletes the ones tagged. Touches
// "upsbill.dat" through the keyword layer and the screen; the finalisation
// (print/finalisation.h) adds the bills.
#pragma once

#include <cstdint>
#include <string>

#include "desk/billing_file.h"
#include "desk/billing_record.h"

namespace shiptab {

struct ProgramState;

// The line of a bill in the list: pickupRecord through "########", a blank,
// and amount through "####.##" ("12345678   84.50").
std::string BillingListLine(const BillingRecord& bill);

// The History menu's "Billing History": does nothing when "upsbill.dat" does
// not exist. Otherwise saves the whole screen and opens the file; when it
// holds bills, lists them in pickup record order in a tagging pick list
// beside the "DISPLAY/DELETE BILLING HISTORY" window. RETURN deletes every
// tagged bill (a bill that cannot be found is passed over); ESCAPE changes
// nothing. Then the screen is restored and the file closed. A file without
// bills shows no list and leaves the screen as it was.
void ShowBillingHistory(ProgramState& state);

}  // namespace shiptab

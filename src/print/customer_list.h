// The printed customer listing: every customer of "upscust.dat" in the order
// of the current customer index, two lines each, 50 lines to a page under a
// page header with the shipper, the shipper number, the run date and the
// page number. Reads the customer file through the keyword layer into the
// caller's customer buffer, the shipper settings and number of the program
// state, today's date from the platform clock; writes through the printer
// channel (compressed pitch, line width 133), whose failures go to the
// run-time error handler.
#pragma once

#include <cstdint>
#include <string>

#include "desk_services/program_state.h"

namespace shiptab {

// Lines of customers (two per customer) after which a new page starts.
constexpr int kCustomerListPageLines = 50;

// Prints the listing by customer index `index` (1 to 5; key index - 1):
// width 133 and compressed mode, the page header, then for each customer
//   account (15), company (30), name (30), address (30), the zone as "####",
//   3 blanks and "Y"/"N" for the residential bit;
//   2 blanks, city (20), 2 blanks, state (30), 2 blanks, ZIP code (10);
// after each customer, when more than 50 lines are on the page, a form feed
// and the header of the next page. Ends with normal mode and a form feed.
// Bytes never written print as blanks. The reads stop at the first that
// fails; the customer buffer holds the last customer read. Callers call it
// only when a customer is current.
void PrintCustomerList(ProgramState& state, int16_t index);

// The eight header lines of page `page`, as printed (tests and the listing).
std::string CustomerListHeaderLine(const ProgramState& state, int line, int page);

}  // namespace shiptab

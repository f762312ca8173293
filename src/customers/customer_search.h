// The customer search and selection list: the operator types the start of a
// key of one customer index, then picks a customer from pages of 17 that
// follow in that index. Used with F1 by the shipment entry form (index 3,
// "Receiver Company") and the customer database screen. Reads "upscust.dat"
// through the keyword layer into the customer buffer
// (desk/customer_operations.h); draws on the screen with the toolkit
// and restores what it covered; reads the index table and the ColorMonitor
// option of the program state.
#pragma once

#include <cstdint>

namespace shiptab {

struct ProgramState;

// Customers on one page of the selection list.
constexpr int kCustomerPageSize = 17;

// Lets the operator choose a customer by index `index` (1..5 of the
// customer index table; key index - 1 of "upscust.dat"):
//  - an empty customer file (or one that cannot be read) shows the
//    "There are NO CUSTOMERS!" warning and returns false without asking;
//  - otherwise asks for the start of the search in the "CUSTOMER DATABASE
//    SEARCH" input box, shows the page starting at the first customer whose
//    key is greater than or equal to the text (or, when there is none, at
//    the last one whose key is less than or equal to it), and lets the
//    operator move the highlight (Up, Down, Home, End, left click), change
//    pages (PgUp, PgDn) and choose (Enter, or a click on the highlighted
//    line); Escape and the right button end without a choice.
// Chosen: the customer is in the customer buffer and is the current record
// of "upscust.dat" in that index; returns true. Not chosen: the file is
// positioned again on the customer that was in the buffer before (by its
// account number, "GE" on key 0), the buffer keeps that customer, and the
// result is false. The screen under the list is restored either way.
bool SelectCustomer(ProgramState& state, int index);

}  // namespace shiptab

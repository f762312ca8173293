// The customer form: the two stored screens of the customer database (the
// browse screen and the form screen, with their labels and key help), the
// display of the customer buffer on them, the form that enters a new
// customer or updates the current one field by field, and the help line of
// each field. Reads and writes "upscust.dat" through
// desk/customer_operations.h (the customer buffer, insert, update and
// the look-up by account number); looks zones up in the zone charts of the
// program state (desk_services/zone_lookup.h); draws with the toolkit's editors
// and dialogs.
#pragma once

#include <cstdint>

#include "desk_services/program_state.h"

namespace shiptab {

// Modes of the customer form.
namespace customer_form_mode {
constexpr int16_t kNew = 1, kUpdate = 3;
}

// The two stored screens.
enum class CustomerScreen { Browse, Form };

// Draws `screen` over the whole screen: the labels "Account No" ... "Residential"
// on rows 2 to 10 with their colons in column 14, and the double-lined key
// help box over columns 47 to 80 (the browse box with F1, F5, F6, Escape and
// "INDEX:" in rows 2 to 9; the form box with Up Arrow, Down Arrow, F10 and
// Escape in rows 2 to 7). Row 1 (the menu bar) and row 25 are left blank.
void DrawCustomerScreen(CustomerScreen screen);

// Shows the customer buffer from column 16 in 7 on 0: account number (row 2),
// company, name, address, city (20 characters), state, ZIP code (row 8), the
// zone as "##" (row 9) and "Y" or "N" for the residential bit (row 10); bytes
// never written show as blanks. With `withIndexName` (the browse screen) the
// name of state.currentIndex follows at row 8, column 57, in 4 on 0.
void ShowCustomer(const ProgramState& state, bool withIndexName);

// Rewrites row 25 with the help of form field `field` (0 to 8): its label
// padded to 80 columns in 12 on 0, then its help text from column 14 in 7 on
// 0. Fields 7 (zone) and 8 (residential) share the residential help.
// Any other field number blanks the row.
void ShowCustomerFieldHelp(int field);

// The customer form, in mode customer_form_mode::kNew (on the blank customer,
// drawing the form screen first) or kUpdate (on the customer buffer, on the
// form screen the caller drew and filled). Fields 0 to 8: account number,
// company, name, address, city (18), state (2 letters; F2 or a state of three
// or more characters: a province of up to 30), ZIP code ("99999" for a US
// state, "$$$ $$$" otherwise), zone (2 to 89 and a UPS zone; in new mode
// looked up from the zone charts while it is 0), residential (Y or N). Up
// goes to the previous field, Enter and Down to the next, wrapping round.
//  - Account number: a blank one beeps and is edited again (unless left with
//    Escape). A number on file other than the one being updated turns the
//    form into an update of that customer, with a beep, on field 0.
//  - A state code that is not a US state, a zone that is not a UPS zone
//    (unless left with Up or Escape) and a residential answer other than Y
//    or N beep and are edited again.
//  - F10 inserts (new) or updates (update) the customer. When the record
//    manager refuses it, a warning box tells the operator that the customer
//    was not saved and the form stays open (on the account number when the
//    account number is another customer's, else on the same field).
//  - Escape leaves without saving.
// On leaving, the customer buffer is read again by the account number of the
// customer saved or, when none was saved, of the customer current when the
// form began (the blank customer when there was none or it is gone), so that
// changes not saved are discarded. Returns true when the customer was saved.
bool EditCustomer(ProgramState& state, int16_t mode);

}  // namespace shiptab

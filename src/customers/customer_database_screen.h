// The customer database screen, reached from the main menu's DataBases menu:
// one customer at a time on the browse screen, under a menu bar of its own
// (Functions: enter, delete, update, change index, quit; Print: customer
// list, mailing labels, label set-up), with F1 to search, F5 and F6 to move
// through the current customer index. Works on the customer buffer and
// "upscust.dat" (desk/customer_operations.h), the customer form, the
// customer search, the printouts of src/print and the label set-up of
// src/charts; uses the program state's index variable for its own index and
// the shipper settings for the menu colours.
#pragma once

#include "desk_services/program_state.h"
#include "ui/menu_bar_settings.h"

namespace shiptab {

// Menu numbers and items of the customer screen's menu bar.
namespace customer_menu {
constexpr int16_t kFunctions = 1, kPrint = 2;
}
namespace customer_functions_item {
constexpr int16_t kEnterNewCustomer = 1, kDeleteCurrentCustomer = 2, kUpdateCurrentCustomer = 3,
                  kChangeCustomerIndex = 4, kQuitToMainMenu = 5;
}
namespace customer_print_item {
constexpr int16_t kCustomersList = 1, kMailingLabels = 2, kLabelSetup = 3;
}

// The menu definition of the customer screen: texts and help lines indexed
// [menu][item] (row 0 unused, item 0 the title), no item disabled, every hot
// key on the first letter, and the exit keys of the main menu bar (Enter,
// F1, F5, F6, F8).
using CustomerMenuDefinition = MenuDefinition;
const CustomerMenuDefinition& CustomerMenu();

// Runs the customer database screen until "Quit to Main Menu" is chosen.
// Sets state.currentIndex to 1 ("Account No") and shows the first customer
// by account number (the blank customer in an empty file); afterwards the
// index variable holds the customer index last used: the caller (the main
// loop) saves the log's current index before the call and restores it
// after. The current entry and the log are not touched. The screen is left
// as the customer screen drew it; the caller redraws its own.
//  - F1: the customer search by the current index (a customer shown).
//  - F5 / F6: the previous / next customer by the current index; at either
//    end the customer stays.
//  - Enter New Customer / Update Current Customer: the customer form.
//  - Delete Current Customer: asks "Delete this Customer (Y/N)?"; on Y
//    deletes the customer shown and shows the next one by account number,
//    or the previous one when it was the last (the blank customer when none
//    is left). A delete the record manager refuses is reported and the
//    customer stays.
//  - Change Customer Index: SelectCustomerIndex, then the first customer of
//    that index.
//  - Customers List, Mailing Labels, Label Setup: the printouts and the
//    label form.
// Items that need a customer do nothing without one.
void CustomerDatabaseScreen(ProgramState& state);

}  // namespace shiptab

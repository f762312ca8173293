// The shipping-date box of the Print menu: asks for the date the printed
// manifest and COD tags show. Touches the screen only; relies on the clock.
#pragma once

#include <string>

namespace shiptab {

// Shows the "ENTER SHIPPING DATE" input box with today's date (MM-DD-YYYY)
// as its 10-character input and returns whatever the operator leaves in it.
std::string AskShippingDate();

}  // namespace shiptab

// The shipping-date box.
#include "app/shipping_date_box.h"

#include <vector>

#include "desk/julian_date.h"
#include "platform/clock.h"
#include "ui/dialogs.h"

namespace shiptab {

// Offers today's date for editing in an input box and returns the resulting text. InputBox changes
// `date` in place, and the text is not checked here.
std::string AskShippingDate() {
  std::vector<std::string> lines = {"", "ENTER SHIPPING DATE", "Enter the date that you would",
                                    "like to show on the shipping",
                                    "manifest that you are printing."};
  std::string date = FormatDateText(Today());
  InputBox(lines, date, 10);
  return date;
}

}  // namespace shiptab

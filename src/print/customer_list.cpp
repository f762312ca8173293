// The printed customer listing.
#include "print/customer_list.h"

#include <cstdio>
#include <string>

#include "desk/customer_operations.h"
#include "desk/field_text.h"
#include "desk/mask_format.h"
#include "desk_services/printer_channel.h"
#include "platform/clock.h"
#include "records/record_manager_status.h"

namespace shiptab {

namespace {

// Prints the customer file as a paged listing in the order of one index. PrintCustomerList sets
// the printer up, prints a header and then alternates between printing the customer in
// state.customerBuffer and reading the next one into it. It counts customer lines to decide when
// to feed the page, and puts normal pitch back at the end. Header lines are built as plain
// strings, apart from the printing.
constexpr int kListingWidth = 133;
constexpr int kHeaderLines = 8;

std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

std::string RunDate() {
  const CalendarDate today = Today();
  char text[16];
  // July 3, 2024 gives "07-03-2024": ten characters and the ending zero, which fit the 16 bytes.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", today.month, today.day, today.year);
  return text;
}

void PrintHeader(const ProgramState& state, int page) {
  for (int line = 1; line <= kHeaderLines; ++line)
    Printer().PrintLine(CustomerListHeaderLine(state, line, page));
}

// Must print exactly two lines, because PrintCustomerList adds 2 to its count for each call.
void PrintCustomer(const CustomerRecord& c) {
  PrinterChannel& printer = Printer();
  printer.PrintLine(ShownText(c.accountNumber) + " " + ShownText(c.receiverCompany) + " " +
                    ShownText(c.receiverName) + " " + ShownText(c.address) + " " +
                    FormatWithMask("####", c.zone) + Blanks(3) +
                    (IsResidentialCustomer(c) ? "Y" : "N"));
  printer.PrintLine(Blanks(2) + ShownText(c.city) + Blanks(2) + ShownText(c.state) + Blanks(2) +
                    ShownText(c.zipCode));
}

}  // namespace

std::string CustomerListHeaderLine(const ProgramState& state, int line, int page) {
  const ShipperSettings& s = state.settings;
  switch (line) {
    case 1: return Blanks(68) + "CUSTOMER LISTING";
    case 2:
      return ShownText(s.shipperName) + Blanks(67) + "SHIPPER NUMBER " +
             ShownText(state.shipperNumber.number);
    case 3: return ShownText(s.shipperAddress) + Blanks(73) + "RUN DATE " + RunDate();
    case 4: return ShownText(s.shipperCityStateZip) + Blanks(85) + FormatWithMask("PAGE ##", page);
    case 5: return "";
    case 6:
      return "Number" + Blanks(9) + "Customer/Attn" + Blanks(18) + "Company/Name" + Blanks(19) +
             "Address" + Blanks(24) + "Zone" + Blanks(2) + "Res";
    case 7: return Blanks(2) + "City" + Blanks(17) + "State/Province" + Blanks(17) + "Zip";
    case 8: return std::string(132, '-');
    default: return "";
  }
}

void PrintCustomerList(ProgramState& state, int16_t index) {
  CustomerRecord& customer = state.customerBuffer;
  PrinterChannel& printer = Printer();
  Printout printout("Customer list");
  const int printerType = state.settings.printerType.get();
  // 1. Wide, compressed.
  printer.SetWidth(kListingWidth);
  SetPrinterMode(printerType, kModeCompressed);
  int page = 1;
  int lines = 0;

  // 2. The first customer of the index, and the first header.
  std::string key(30, ' ');
  // Indexes count from 1 and key numbers from 0, so index 1 reads by key 0.
  const int16_t keyNumber = static_cast<int16_t>(index - 1);
  int16_t status = ReadCustomer("LO", keyNumber, customer, key);
  // Printed before the status is looked at, so a file without customers still gives one page with
  // a header.
  PrintHeader(state, page);

  // 3. Two lines a customer, a new page after 50 lines.
  while (status == rm_status::kSuccess) {
    PrintCustomer(customer);
    lines += 2;
    // The count leaves out the header. After 25 customers it is 50, which is not above the limit;
    // the 26th makes it 52 and starts a new page, so a full page holds 8 + 52 = 60 lines.
    if (lines > kCustomerListPageLines) {
      printer.FormFeed();
      ++page;
      PrintHeader(state, page);
      lines = 0;
    }
    // Comes after the page change and overwrites the buffer, so the customer must be printed by
    // then.
    status = ReadCustomer("NX", keyNumber, customer, key);
  }

  // 4. Back to normal pitch; the last page out.
  SetPrinterMode(printerType, kModeNormal);
  printer.FormFeed();
  printout.End();
}

}  // namespace shiptab

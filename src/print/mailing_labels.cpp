// Mailing labels for every customer on the sheets of the label set-up.
#include "print/mailing_labels.h"

#include <algorithm>
#include <array>
#include <string>

#include "desk/customer_operations.h"
#include "desk/field_text.h"
#include "desk_services/data_files.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "records/record_manager_status.h"
#include "ui/dialogs.h"
#include "ui/input.h"
#include "ui/screen_primitives.h"
#include "ui/window_record.h"

namespace shiptab {

namespace {

constexpr int kMaxSlots = kMaxLabelsAcross;
constexpr int kTextLines = 4;

// `text` padded with blanks or cut to `width`.
std::string Fit(std::string text, int width) {
  text.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return text;
}

bool HasCompany(const CustomerRecord& c) {
  if (c.receiverCompany[0] == '\0') return false;
  for (char ch : c.receiverCompany)
    if (ch != ' ') return true;
  return false;
}

// Line `line` (1 to 4) of one label `width` characters wide.
std::string LabelLine(const CustomerRecord& c, int line, int width) {
  const bool company = HasCompany(c);
  switch (line) {
    case 1: return Fit(ShownText(c.receiverName), width);
    case 2: return Fit(company ? ShownText(c.receiverCompany) : ShownText(c.address), width);
    case 3: return Fit(company ? ShownText(c.address) : LabelCityLine(c), width);
    default: return Fit(company ? LabelCityLine(c) : "", width);
  }
}

// One row of labels: the customers of the slots in use, the rest blank.
struct LabelRow {
  std::array<CustomerRecord, kMaxSlots> slots{};
  int used = 0;  // slots holding a customer
};

// Reads a customer of key 0 into the buffer; true when there is one.
bool ReadByAccount(std::string& key, CustomerRecord& customer, const char* operationWord) {
  return ReadCustomer(operationWord, customer_key::kAccount, customer, key) ==
         rm_status::kSuccess;
}

void ShowZipCode(const CustomerRecord& first) {
  WriteText("Print Zip Code:" + ShownText(first.zipCode), 13, 1, MakeAttribute(14, 0));
}

void PrintRow(const LabelRow& row, const LabelSetup& setup) {
  PrinterChannel& printer = Printer();
  const int across = setup.labelsAcross.get();
  const int width = setup.labelWidth.get();
  const std::string offset(static_cast<size_t>(setup.leftOffset.get()), ' ');
  for (int line = 1; line <= kTextLines; ++line) {
    std::string text = offset;
    for (int slot = 0; slot < across; ++slot)
      text += slot < row.used ? LabelLine(row.slots[static_cast<size_t>(slot)], line, width)
                              : Fit("", width);
    printer.PrintLine(text);
  }
  for (int line = kTextLines; line < setup.labelLines.get(); ++line) printer.PrintLine("");
}

}  // namespace

LabelSetup UsableLabelSetup(const LabelSetup& setup) {
  LabelSetup usable = setup;
  usable.labelsAcross = static_cast<int16_t>(
      std::clamp<int>(setup.labelsAcross.get(), kMinLabelsAcross, kMaxLabelsAcross));
  usable.leftOffset = static_cast<int16_t>(std::max<int>(setup.leftOffset.get(), 0));
  usable.labelWidth = static_cast<int16_t>(std::max<int>(setup.labelWidth.get(), 0));
  return usable;
}

std::string LabelCityLine(const CustomerRecord& c) {
  return FieldText(c.city) + ", " + FieldText(c.state) + "  " + ShownText(c.zipCode);
}

void PrintMailingLabels(ProgramState& state) {
  CustomerRecord& customer = state.customerBuffer;
  // 1. The sheet, the channel, the screen.
  const LabelSetup setup = UsableLabelSetup(HandleRuntimeError(state, [] { return ReadLabelSetup(); }));
  Printer().SetWidth(kUnlimitedWidth);
  ClearScreen();
  Printout printout("Mailing labels");
  bool aligned = false;

  std::string key(15, ' ');
  LabelRow row;
  // 2. The first customer.
  bool more = ReadByAccount(key, customer, "LO");
  while (more) {
    // 3. The rest of the row.
    row.slots[0] = customer;
    row.used = 1;
    while (row.used < setup.labelsAcross.get() && ReadByAccount(key, customer, "NX"))
      row.slots[static_cast<size_t>(row.used++)] = customer;
    for (int slot = row.used; slot < kMaxSlots; ++slot)
      row.slots[static_cast<size_t>(slot)] = BlankCustomer();
    const bool lastRow = row.used < setup.labelsAcross.get();

    // 4, 5, 6. Show, print, and until aligned once, ask.
    ShowZipCode(row.slots[0]);
    PrintRow(row, setup);
    while (!aligned) {
      Printer().HandOverPrintout();  // the row is on paper before the question
      if (AskYesNo("Are labels properly aligned?") == 1) aligned = true;
      else PrintRow(row, setup);
    }
    // 7. Escape between rows.
    if (EscapeKeyWaiting()) break;
    // 8. The next row's first customer.
    more = !lastRow && ReadByAccount(key, customer, "NX");
  }
  // 9. The sheet out.
  Printer().FormFeed();
  printout.End();
}

}  // namespace shiptab

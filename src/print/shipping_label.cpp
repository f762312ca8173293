// The shipping label in its two layouts.
#include "print/shipping_label.h"

#include <string>

#include "desk_services/printer_channel.h"
#include "print/label_fields.h"

namespace shiptab {
namespace {

// Left margins of the label's blocks.
const std::string kBoxIndent(23, ' ');
// Six blanks, the width of "From: ", so the address and city lines start under the shipper's name.
const std::string kReturnIndent(6, ' ');
const std::string kAddressIndent(9, ' ');
// Nine characters, as many as kAddressIndent, so COMPANY starts in the same column as the name,
// address and city lines printed below it.
constexpr char kToPrefix[] = "     To: ";

void PrintReturnAddress(const ShipperSettings& settings) {
  Printer().PrintLine("From: " + RawText(settings.shipperName));
  Printer().PrintLine(kReturnIndent + RawText(settings.shipperAddress));
  Printer().PrintLine(kReturnIndent + RawText(settings.shipperCityStateZip));
}

// The box of five lines, 24 characters wide, after the box indent.
void PrintShipperBox(const ShipperNumber& shipperNumber, const ShipmentEntry& entry) {
  const std::string rule(24, '*');
  Printer().PrintLine(kBoxIndent + rule);
  Printer().PrintLine(kBoxIndent + "*    UPS SHIPPER NO    *");
  // The fixed parts take 14 characters here and 13 on the next line. The right edge therefore
  // meets the 24 asterisks only with a number of 10 characters and a REFERENCE of 11; nothing here
  // pads or cuts them.
  Printer().PrintLine(kBoxIndent + "*      " + RawText(shipperNumber.number) + "      *");
  Printer().PrintLine(kBoxIndent + "*  PKG ID #" + RawText(entry.REFERENCE) + " *");
  Printer().PrintLine(kBoxIndent + rule);
}

void PrintEmptyLines(int count) {
  for (int i = 0; i < count; ++i) Printer().PrintLine("");
}

}  // namespace

std::string CityStateZipText(const ShipmentEntry& entry) {
  return FieldText(entry.CITY) + ", " + FieldText(entry.STATE) + "  " + RawText(entry.ZIP);
}

bool IsProvinceWrittenOut(const ShipmentEntry& entry) {
  // STATE must have at least three characters. "ON" followed by a blank gives false, "ONT" gives
  // true, and an all-blank field gives false.
  return entry.STATE[2] != ' ' && entry.STATE[2] != '\0';
}

bool NameIsBlank(const ShipmentEntry& entry) {
  return RawText(entry.NAME) == std::string(sizeof entry.NAME, ' ');
}

void PrintShippingLabel(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                        const ShipmentEntry& entry) {
  const int labelType = settings.labelType.get();
  // Leaves before the mode change, so an unknown layout sends nothing to the printer.
  if (labelType != 0 && labelType != 1) return;
  const bool printReturn = HasOption(settings, OptionFlag::PrintReturn);

  SetPrinterMode(settings.printerType.get(), kModeNormal);
  // Whatever SetPrinterMode sends is not part of this count, which feeds only the padding at the
  // end.
  int count = 0;  // lines of this label, counted from 0
  const int startLine = settings.labelStartLine.get();
  if (startLine > 1) {
    PrintEmptyLines(startLine);
    count = startLine;
  }

  if (labelType == 0) {
    if (printReturn) {
      PrintReturnAddress(settings);
      count += 3;
    }
    PrintEmptyLines(1);
    PrintShipperBox(shipperNumber, entry);
    PrintEmptyLines(1);
    Printer().PrintLine(kToPrefix + RawText(entry.COMPANY));
    // One empty line, five box lines, one empty line and the "To:" line. This sum must follow any
    // change to the calls above, or the padding below shifts the next label.
    count += 8;
  } else {
    PrintShipperBox(shipperNumber, entry);
    count += 5;
    if (printReturn) {
      PrintReturnAddress(settings);
      count += 3;
    }
    PrintEmptyLines(3);
    Printer().PrintLine(kToPrefix + RawText(entry.COMPANY));
    count += 4;
  }

  // A skipped NAME is not counted either, so the padding below grows by one line and the label
  // keeps its length.
  if (!NameIsBlank(entry)) {
    Printer().PrintLine(kAddressIndent + RawText(entry.NAME));
    ++count;
  }
  Printer().PrintLine(kAddressIndent + RawText(entry.ADDRESS));
  std::string cityLine = kAddressIndent + CityStateZipText(entry);
  if (IsProvinceWrittenOut(entry)) cityLine += " CANADA";
  Printer().PrintLine(cityLine);
  count += 3;  // two lines printed, three counted

  // For example, layout 0 with a return address, a NAME and a start line of 1 counts 3 + 8 + 1 + 3
  // = 15, so a height of 18 adds three empty lines.
  const int height = settings.labelHeight.get();
  if (count < height) PrintEmptyLines(height - count);
}

void PrintShippingLabel(const ProgramState& state) {
  PrintShippingLabel(state.settings, state.shipperNumber, state.currentEntry);
}

void SendShippingLabel(const ProgramState& state) {
  if (!PrinterChannel::LabelsApart()) {
    PrintShippingLabel(state);
    return;
  }
  // The fields path never reaches PrintShippingLabel, so its check of the layout is repeated here.
  const int labelType = state.settings.labelType.get();
  if (labelType != 0 && labelType != 1) return;
  Printer().SendLabel(ShippingLabelFields(state.settings, state.shipperNumber, state.currentEntry));
}

}  // namespace shiptab

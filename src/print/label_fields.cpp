// Reading a label's fields from the records.
#include "print/label_fields.h"

#include <string>

#include "desk/mask_format.h"
#include "desk/field_text.h"
#include "print/shipping_label.h"

namespace shiptab {
namespace {

// A text field as the label shows it: zero bytes as blanks, no blanks at
// either end.
template <size_t N>
std::string Text(const char (&field)[N]) {
  const std::string text = ShownText(field);
  const size_t first = text.find_first_not_of(' ');
  // A field of nothing but blanks or zero bytes ends here; going on, substr would get npos as its
  // start and throw std::out_of_range.
  if (first == std::string::npos) return {};
  // The last position is inclusive, hence the + 1: for "  AB C " first is 2 and last is 5, so 4
  // characters, "AB C", are kept with the inner blank.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Drops blanks at the front only; those at the end stay, unlike in Text.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

LabelFields ShippingLabelFields(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                                const ShipmentEntry& entry) {
  LabelFields label;
  label.shipperName = Text(settings.shipperName);
  label.shipperAddress = Text(settings.shipperAddress);
  label.shipperCityStateZip = Text(settings.shipperCityStateZip);
  label.shipperNumber = Text(shipperNumber.number);
  label.company = Text(entry.COMPANY);
  label.attention = Text(entry.NAME);
  label.address = Text(entry.ADDRESS);
  label.city = Text(entry.CITY);
  label.state = Text(entry.STATE);
  label.zip = Text(entry.ZIP);
  if (IsProvinceWrittenOut(entry)) label.country = "CANADA";
  label.reference = Text(entry.REFERENCE);
  return label;
}

LabelFields CodTagFields(const ShipperSettings& settings, const ShipperNumber& shipperNumber,
                         const ShipmentEntry& entry, std::string_view shipDate) {
  // Fields added to the shipping label therefore reach the COD tag too, unless they are reset
  // below.
  LabelFields label = ShippingLabelFields(settings, shipperNumber, entry);
  label.kind = LabelFields::Kind::kCodTag;
  // Has to follow the call above, which sets "CANADA" for a province written out.
  label.country.clear();
  label.codAmount = Trimmed(FormatWithMask("#########.##", MaskValue::Money(entry.COD.get())));
  label.instructions = Text(entry.INSTRUCTIONS);
  label.altControl = Text(entry.ALTCONTROL);
  // Copies the characters, so the label doesn't depend on the caller's buffer behind the view.
  label.shipDate = std::string(shipDate);
  return label;
}

}  // namespace shiptab

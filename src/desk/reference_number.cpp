// Reference numbers and the default reference.
#include "desk/reference_number.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "records/field_types.h"

namespace shiptab {

// Turns reference text into numbers and keeps the default reference, stored as a Currency amount,
// in whole numbers. Text passes through ReferenceAsNumber, which blanks zero bytes, to
// NumberInText; TakesDefaultReference compares the result with the next number.
double NumberInText(const std::string& text) {
  std::string number;
  bool digits = false, point = false;
  for (char ch : text) {
    if (ch == ' ') continue;
    if ((ch == '-' || ch == '+') && number.empty()) {
      number += ch;
    } else if (std::isdigit(static_cast<unsigned char>(ch))) {
      number += ch;
      digits = true;
    } else if (ch == '.' && !point) {
      number += ch;
      point = true;
    } else {
      break;
    }
  }
  // A sign or point alone counts as no number.
  if (!digits) return 0;
  return std::strtod(number.c_str(), nullptr);
}

double ReferenceAsNumber(const std::string& reference) {
  std::string text = reference;
  std::replace(text.begin(), text.end(), '\0', ' ');
  return NumberInText(text);
}

int64_t DefaultReference(const ShipperSettings& settings) {
  return settings.defaultReference.get() / kCurrencyUnit;
}

void SetDefaultReference(ShipperSettings& settings, int64_t number) {
  settings.defaultReference = number * kCurrencyUnit;
}

bool TakesDefaultReference(const std::string& reference, int64_t next) {
  // Compared by value, so "01045" takes 1045; without the test for 0, a blank reference would
  // match.
  return next != 0 && ReferenceAsNumber(reference) == static_cast<double>(next);
}

}  // namespace shiptab

// Mask formatting of whole numbers and Currency amounts.
#include "desk/mask_format.h"

#include <cstddef>

namespace shiptab {
namespace {

struct Field {
  int integerDigits = 0;  // "#" before the point
  bool hasPoint = false;
  int decimals = 0;       // "#" after the point
  size_t width() const { return static_cast<size_t>(integerDigits + (hasPoint ? 1 : 0) + decimals); }
};

bool StartsField(std::string_view mask, size_t i) {
  return mask[i] == '#' || (mask[i] == '.' && i + 1 < mask.size() && mask[i + 1] == '#');
}

// Reads the field that starts at `i`.
Field ReadField(std::string_view mask, size_t i) {
  Field field;
  while (i < mask.size() && mask[i] == '#') ++field.integerDigits, ++i;
  if (i + 1 < mask.size() && mask[i] == '.' && mask[i + 1] == '#') {
    field.hasPoint = true;
    ++i;
    while (i < mask.size() && mask[i] == '#') ++field.decimals, ++i;
  }
  return field;
}

// Adds one to a string of decimal digits, growing it when it carries out.
void IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The text of `value` for `field`, before it is fitted into the field.
std::string ValueText(const MaskValue& value, const Field& field) {
  const bool negative = value.scaled() < 0;
  // The magnitude as digits, exact also for the most negative value.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value.scaled())
                                : static_cast<uint64_t>(value.scaled());
  std::string digits = std::to_string(magnitude);
  const size_t sourceDecimals = static_cast<size_t>(value.decimals());
  if (digits.size() <= sourceDecimals) digits.insert(0, sourceDecimals + 1 - digits.size(), '0');

  // Round to the field's decimals, halves away from zero (on the magnitude).
  const size_t wanted = static_cast<size_t>(field.decimals);
  if (wanted >= sourceDecimals) {
    digits.append(wanted - sourceDecimals, '0');
  } else {
    const size_t cut = digits.size() - (sourceDecimals - wanted);
    const bool roundUp = digits[cut] >= '5';
    digits.resize(cut);
    if (roundUp) IncrementDigits(digits);
  }

  std::string integerPart = digits.substr(0, digits.size() - wanted);
  const std::string fraction = digits.substr(digits.size() - wanted);
  const size_t firstNonZero = integerPart.find_first_not_of('0');
  integerPart = firstNonZero == std::string::npos ? "" : integerPart.substr(firstNonZero);
  const bool isZero = integerPart.empty() && fraction.find_first_not_of('0') == std::string::npos;

  std::string text;
  if (negative && !isZero) text += '-';
  if (!integerPart.empty()) {
    text += integerPart;
  } else if (field.integerDigits > 0) {
    text += '0';
  }
  if (field.hasPoint) {
    text += '.';
    text += fraction;
  }
  return text;
}

}  // namespace

std::string FormatWithMask(std::string_view mask, std::span<const MaskValue> values) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  while (i < mask.size()) {
    if (!StartsField(mask, i)) {
      out += mask[i++];
      continue;
    }
    if (next == values.size()) break;
    const Field field = ReadField(mask, i);
    const std::string text = ValueText(values[next++], field);
    if (text.size() <= field.width()) {
      out.append(field.width() - text.size(), ' ');
      out += text;
    } else {
      out += '%';
      out += text;
    }
    i += field.width();
  }
  return out;
}

}  // namespace shiptab

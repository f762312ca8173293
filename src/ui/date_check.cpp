// IsValidDate: the check of a date typed as MM-DD-YYYY.
#include <cctype>

#include "ui/field_editor.h"
#include "ui/widget_keys.h"

namespace shiptab {

namespace {

// The value of `count` digits of `text` from 0-based `from`, or -1 when one
// of them is not a digit (or the text is too short).
int DigitsValue(const std::string& text, size_t from, size_t count) {
  if (text.size() < from + count) return -1;
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

int16_t IsValidDate(const std::string& date) {
  if (widget::Trim(date).size() < 6) return 0;
  // Only the 10-character form is read; anything after it is not a date.
  if (date.size() != 10) return 0;
  const int month = DigitsValue(date, 0, 2), day = DigitsValue(date, 3, 2),
            year = DigitsValue(date, 6, 4);
  if (month < 1 || month > 12 || day < 1 || year <= 1900 || year >= 2100) return 0;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[month - 1];
  if (month == 2 && year % 4 != 0) last = 28;
  return day <= last ? 1 : 0;
}

}  // namespace shiptab

// The zone charts searched.
#include "desk/zone_charts.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace shiptab {
namespace {

// Zero bytes (never written) read as blanks.
std::string AsText(std::string_view field) {
  std::string text(field);
  for (char& ch : text)
    if (ch == '\0') ch = ' ';
  return text;
}

std::string WithoutTrailingBlanks(std::string text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// The longest decimal numeral at the start of `text` after leading blanks:
// sign, digits, a point with digits, an exponent (E or D) with its digits.
double ReadNumeral(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string numeral;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) numeral += text[i++];
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    numeral += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    numeral += text[i++];
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      numeral += text[i++];
      digits = true;
    }
  }
  // A sign or point without digits, as in "-" or ".", is no number.
  if (!digits) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    // strtod does not know the D form, so either letter becomes "e": "1D2" reads as 100.
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    bool exponentDigits = false;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      exponent += text[j++];
      exponentDigits = true;
    }
    // An exponent letter with no digits after it is dropped, so "12E" stays 12.
    if (exponentDigits) numeral += exponent;
  }
  return std::strtod(numeral.c_str(), nullptr);
}

// Rows are tried in chart order, so where ranges overlap the earlier row wins. On a miss
// `services` keeps its old contents; a matching row whose ground zone is 0 also returns 0, but has
// filled `services`.
int16_t FirstUsZone(const ZoneTable& chart, int16_t prefix, ServiceZoneList* services) {
  for (const ZoneRecord& row : chart) {
    if (row.lowPrefix.get() <= prefix && row.highPrefix.get() >= prefix) {
      if (services != nullptr)
        *services = {row.groundZone.get(), row.threeDaySelectZone.get(), row.secondDayAirZone.get(),
                     row.nextDayAirZone.get()};
      return row.groundZone.get();
    }
  }
  return 0;
}

int16_t FirstCanadianZone(const CanadianZoneTable& chart, std::string_view zip) {
  // std::string compares bytes as unsigned values, a prefix being the smaller.
  const std::string prefix(zip.substr(0, 3));
  for (const CanadianZoneRecord& row : chart) {
    const std::string low(row.lowPrefix, sizeof row.lowPrefix);
    // One byte longer than the prefix: a high bound beginning "K1A" admits "K1A" whatever its
    // fourth byte.
    const std::string high(row.highPrefix, sizeof row.highPrefix);
    if (low <= prefix && high >= prefix) return row.zone.get();
  }
  return 0;
}

}  // namespace

int16_t ZipPrefix(std::string_view zip) {
  const double value = std::nearbyint(ReadNumeral(zip.substr(0, 3)));  // halves to even
  // Limited before the cast, because converting a double outside the 16-bit range is undefined.
  // Three characters are enough to get there: "1E5" is 100000 and gives 32767.
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<int16_t>(value);
}

// Only the length decides: a blank state and a two-letter province code both count as US, while a
// province written out does not.
bool IsUsState(std::string_view state) { return WithoutTrailingBlanks(AsText(state)).size() < 3; }

int16_t FindZone(const ZoneTable& us, const CanadianZoneTable& canadian, std::string_view state,
                 std::string_view zip, ServiceZoneList* services) {
  // The raw `zip` goes to the Canadian search, since its prefixes hold letters that ZipPrefix
  // would read as 0.
  return IsUsState(state) ? FirstUsZone(us, ZipPrefix(zip), services) : FirstCanadianZone(canadian, zip);
}

}  // namespace shiptab

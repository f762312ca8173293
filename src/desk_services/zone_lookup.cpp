// The zone lookup over the zone tables of the program state.
#include "desk_services/zone_lookup.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "desk/chart_records.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"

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
  if (!digits) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    bool exponentDigits = false;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      exponent += text[j++];
      exponentDigits = true;
    }
    if (exponentDigits) numeral += exponent;
  }
  return std::strtod(numeral.c_str(), nullptr);
}

int16_t FirstUsZone(ProgramState& program, int16_t prefix) {
  for (const ZoneRecord& row : program.zoneTable) {
    if (row.lowPrefix.get() <= prefix && row.highPrefix.get() >= prefix) {
      program.serviceZones = {row.groundZone.get(), row.threeDaySelectZone.get(),
                      row.secondDayAirZone.get(), row.nextDayAirZone.get()};
      return row.groundZone.get();
    }
  }
  return 0;
}

int16_t FirstCanadianZone(const ProgramState& program, std::string_view zip) {
  // std::string compares bytes as unsigned values, a prefix being the smaller.
  const std::string prefix(zip.substr(0, 3));
  for (const CanadianZoneRecord& row : program.canadianZoneTable) {
    const std::string low(row.lowPrefix, sizeof row.lowPrefix);
    const std::string high(row.highPrefix, sizeof row.highPrefix);
    if (low <= prefix && high >= prefix) return row.zone.get();
  }
  return 0;
}

}  // namespace

int16_t ZipPrefix(std::string_view zip) {
  const double value = std::nearbyint(ReadNumeral(zip.substr(0, 3)));  // halves to even
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<int16_t>(value);
}

int16_t LookupZone(ProgramState& program, std::string_view state, std::string_view zip) {
  const bool usAddress = WithoutTrailingBlanks(AsText(state)).size() < 3;
  const int16_t zone =
      usAddress ? FirstUsZone(program, ZipPrefix(zip)) : FirstCanadianZone(program, zip);
  if (zone != 0) return zone;

  // A table numbered from 1; line 1 is the title the box replaces.
  std::vector<std::string> lines = {
      "", "", "Zip Code " + WithoutTrailingBlanks(AsText(zip)) + " was NOT",
      "found in the UPS zone chart.", "Please enter the zone code manually."};
  ShowWarningBox(program, lines, 4);
  return 0;
}

}  // namespace shiptab

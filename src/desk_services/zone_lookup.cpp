// The zone lookup of the entry form, with its warning.
#include "desk_services/zone_lookup.h"

#include <string>
#include <vector>

#include "desk/chart_records.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"

namespace shiptab {
namespace {

// The ZIP field as the warning shows it: zero bytes as blanks, trailing blanks gone.
std::string ShownZip(std::string_view zip) {
  std::string text(zip);
  for (char& ch : text)
    if (ch == '\0') ch = ' ';
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

}  // namespace

int16_t LookupZone(ProgramState& program, std::string_view state, std::string_view zip) {
  const int16_t zone =
      FindZone(program.zoneTable, program.canadianZoneTable, state, zip, &program.serviceZones);
  if (zone != 0) return zone;

  // A table numbered from 1; line 1 is the title the box replaces.
  std::vector<std::string> lines = {
      "", "", "Zip Code " + ShownZip(zip) + " was NOT",
      "found in the UPS zone chart.", "Please enter the zone code manually."};
  ShowWarningBox(program, lines, 4);
  return 0;
}

}  // namespace shiptab

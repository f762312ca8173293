// IsStateCode: the two-letter codes of the US states, DC and PR.
#include "desk/state_codes.h"

namespace shiptab {

namespace {
const char kStateCodes[] =
    "ALAKAZARCACOCTDEDCFLGAHIIDILINIAKSKYLAMEMDMAMIMNMSMOMTNENVNHNJNMNYNCNDOHOKORPAPRRISCSDTNTX"
    "UTVTVAWAWVWIWY";
}  // namespace

int16_t IsStateCode(const std::string& code) {
  if (code.size() != 2) return 0;
  for (size_t i = 0; i + 1 < sizeof kStateCodes - 1; i += 2)
    if (code[0] == kStateCodes[i] && code[1] == kStateCodes[i + 1]) return 1;
  return 0;
}

}  // namespace shiptab

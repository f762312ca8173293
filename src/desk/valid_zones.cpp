// The set of valid UPS zones.
#include "desk/valid_zones.h"

namespace shiptab {

bool IsValidZone(int zone) {
  if (zone >= 2 && zone <= 8) return true;                                  // Ground
  if (zone == 12 || zone == 14 || zone == 15 || zone == 16) return true;    // 2nd Day Air
  if (zone == 22 || zone == 24 || zone == 25 || zone == 26) return true;    // Next Day Air
  if (zone >= 32 && zone <= 38) return true;                                // 3 Day Select
  if (zone >= 51 && zone <= 54) return true;                                // Canada, Ground
  return zone >= 87 && zone <= 89;                                          // Canada, Air
}

}  // namespace shiptab

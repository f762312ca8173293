// The UPS zones a shipment entry may carry. Pure function, no state.
#pragma once

namespace shiptab {

// True exactly for the zones of a UPS service: 2-8 Ground; 12, 14, 15, 16
// 2nd Day Air; 22, 24, 25, 26 Next Day Air; 32-38 3 Day Select; 51-54
// Canada Ground; 87, 88, 89 Canada Air. False for every other number (13 and
// 23 included).
bool IsValidZone(int zone);

}  // namespace shiptab

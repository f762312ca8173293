// shipsplit: moves the shipper settings from record 1 of "upsrates.dat" into
// "upsshipr.dat". Run once by hand in the data directory; takes no
// arguments; uses no keyed files.
#include <iostream>

#include "convert/common/shipper_split.h"

int main() {
  shiptab::ConversionResult result = shiptab::RunShipperSplit();
  std::cout << result.message << std::flush;
  return result.exitStatus();
}

// The set of valid UPS zones, checked over every number around it.
#include "desk/valid_zones.h"

#include <gtest/gtest.h>

#include <set>

namespace shiptab {
namespace {

TEST(ValidZonesTest, ExactlyTheZonesOfTheServices) {
  const std::set<int> valid = {2,  3,  4,  5,  6,  7,  8,  12, 14, 15, 16, 22, 24, 25, 26,
                               32, 33, 34, 35, 36, 37, 38, 51, 52, 53, 54, 87, 88, 89};
  for (int zone = -2; zone <= 1000; ++zone) {
    EXPECT_EQ(IsValidZone(zone), valid.count(zone) == 1) << "zone " << zone;
  }
}

}  // namespace
}  // namespace shiptab

// The value axes of the report's charts: round ticks from 0 to 1 piece up
// to millions of dollars, and their labels.
#include "report/axis_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace shiptab {
namespace {

std::vector<std::string> Labels(const AxisScale& scale) {
  std::vector<std::string> labels;
  for (double tick : scale.ticks) labels.push_back(TickLabel(tick, scale));
  return labels;
}

TEST(AxisScale, RoundTicksFromOnePieceToMillionsOfDollars) {
  const struct {
    double largest;
    AxisUnit unit;
    std::vector<std::string> labels;
  } cases[] = {
      {0, AxisUnit::kPieces, {"0", "1"}},
      {1, AxisUnit::kPieces, {"0", "1"}},
      {3, AxisUnit::kPieces, {"0", "1", "2", "3"}},
      {7, AxisUnit::kPieces, {"0", "2", "4", "6", "8"}},
      {10, AxisUnit::kPieces, {"0", "2", "4", "6", "8", "10"}},
      {11, AxisUnit::kPieces, {"0", "5", "10", "15"}},
      {48, AxisUnit::kPieces, {"0", "10", "20", "30", "40", "50"}},
      {1234, AxisUnit::kPieces, {"0", "500", "1,000", "1,500"}},
      {100000, AxisUnit::kPieces, {"0", "20,000", "40,000", "60,000", "80,000", "100,000"}},
      {0, AxisUnit::kDollars, {"$0.00", "$0.20", "$0.40", "$0.60", "$0.80", "$1.00"}},
      {0.03, AxisUnit::kDollars, {"$0.00", "$0.01", "$0.02", "$0.03"}},
      {0.37, AxisUnit::kDollars, {"$0.00", "$0.10", "$0.20", "$0.30", "$0.40"}},
      {12.34, AxisUnit::kDollars, {"$0", "$5", "$10", "$15"}},
      {999.99, AxisUnit::kDollars, {"$0", "$200", "$400", "$600", "$800", "$1,000"}},
      {2000000, AxisUnit::kDollars, {"$0", "$500,000", "$1,000,000", "$1,500,000", "$2,000,000"}},
      {3400000, AxisUnit::kDollars, {"$0", "$1,000,000", "$2,000,000", "$3,000,000", "$4,000,000"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Labels(ScaleAxis(c.largest, c.unit)), c.labels) << c.largest;
  }
}

// Over values from a cent to tens of millions: the axis reaches the largest
// value within one step, keeps to five steps, steps by 1, 2 or 5 x 10^k,
// and its ticks are the multiples of the step.
TEST(AxisScale, EveryAxisIsRoundAndCoversItsLargestValue) {
  for (AxisUnit unit : {AxisUnit::kPieces, AxisUnit::kDollars}) {
    for (double largest = 0.01; largest < 5e7; largest *= 1.37) {
      const AxisScale scale = ScaleAxis(largest, unit);
      const std::string name = std::to_string(largest);
      ASSERT_GE(scale.ticks.size(), 2u) << name;
      EXPECT_LE(scale.ticks.size(), 6u) << name;
      EXPECT_GE(scale.top, largest * (1 - 1e-12)) << name;
      EXPECT_LT(scale.top - scale.step, largest) << name;
      const double mantissa = scale.step / std::pow(10.0, std::floor(std::log10(scale.step) + 1e-9));
      EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
          << name << " step " << scale.step;
      if (unit == AxisUnit::kPieces) {
        EXPECT_GE(scale.step, 1) << name;
      }
      for (size_t i = 0; i < scale.ticks.size(); ++i) {
        EXPECT_NEAR(scale.ticks[i], static_cast<double>(i) * scale.step, scale.step * 1e-9) << name;
      }
    }
  }
}

}  // namespace
}  // namespace shiptab

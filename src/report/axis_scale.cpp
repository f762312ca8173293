// Round ticks for a value axis.
#include "report/axis_scale.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "report/number_text.h"

namespace shiptab {
namespace {

// The smallest step of 1, 2 or 5 x 10^k that is `raw` or more.
double RoundStepAbove(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double multiple : {1.0, 2.0, 5.0, 10.0}) {
    // A little slack, so that 0.3 / 0.1 and the like count as whole.
    if (multiple * power >= raw * (1 - 1e-9)) return multiple * power;
  }
  return 10 * power;
}

}  // namespace

AxisScale ScaleAxis(double largest, AxisUnit unit, int maxIntervals) {
  if (maxIntervals < 1) maxIntervals = 1;
  const double smallest = unit == AxisUnit::kPieces ? 1.0 : 0.01;
  if (!(largest > 0)) largest = 1;
  AxisScale scale;
  scale.unit = unit;
  scale.step = RoundStepAbove(largest / maxIntervals);
  if (scale.step < smallest) scale.step = smallest;
  const double intervals = std::ceil(largest / scale.step * (1 - 1e-12));
  scale.top = intervals * scale.step;
  scale.decimals = (unit == AxisUnit::kDollars && scale.step < 1) ? 2 : 0;
  for (int i = 0; i <= static_cast<int>(intervals); ++i) {
    // Ticks from their index, rounded to the cent: no 0.30000000000000004.
    scale.ticks.push_back(std::round(i * scale.step * 100) / 100);
  }
  scale.top = scale.ticks.back();
  return scale;
}

std::string TickLabel(double value, const AxisScale& scale) {
  const bool negative = value < 0;
  const double size = std::fabs(value);
  std::string text;
  if (scale.decimals > 0) {
    const auto cents = static_cast<uint64_t>(std::llround(size * 100));
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(cents % 100));
    text = GroupedDigits(cents / 100) + "." + fraction;
  } else {
    text = GroupedDigits(static_cast<uint64_t>(std::llround(size)));
  }
  if (scale.unit == AxisUnit::kDollars) text = "$" + text;
  return negative ? "-" + text : text;
}

}  // namespace shiptab

// The value axis of a bar chart: round tick values (1, 2 or 5 times a power
// of ten) from 0 up to the first tick at or above the largest value, and
// their labels ("1,500", "$2,000,000", "$0.50"). Pure arithmetic; touches
// nothing.
#pragma once

#include <string>
#include <vector>

namespace shiptab {

// What an axis counts: whole pieces, or dollars.
enum class AxisUnit { kPieces, kDollars };

struct AxisScale {
  double step = 1;            // between two ticks
  double top = 1;             // the last tick: at or above the largest value
  std::vector<double> ticks;  // 0, step, 2 x step, ..., top
  int decimals = 0;           // places the labels show (0, or 2 for cents)
  AxisUnit unit = AxisUnit::kPieces;
};

// The axis for values from 0 to `largest`, with at most `maxIntervals`
// steps between ticks (taken as 1 when less). The step is the smallest of
// 1, 2 or 5 x 10^k that keeps to `maxIntervals`, and never below the unit's
// smallest (1 piece, 1 cent). A largest value of 0 or less (or not a
// number) gives the axis of one unit: 0 and 1 piece, or $0 to $1.
AxisScale ScaleAxis(double largest, AxisUnit unit, int maxIntervals = 5);

// A tick value as the axis shows it: pieces "1,500"; dollars "$1,500",
// "$2,000,000", or "$0.50" when the step is below a dollar.
std::string TickLabel(double value, const AxisScale& scale);

}  // namespace shiptab

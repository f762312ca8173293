// Drawing bar charts with their axes.
#include "report/chart_drawing.h"

#include <algorithm>
#include <cmath>

namespace shiptab {
namespace {

// Draws bar charts into a given box of a PdfCanvas, with y growing downwards. Both chart functions
// find the largest value, let ScaleAxis turn it into round ticks, and measure the labels to fix
// the plot rectangle. Gridlines go down first, then bars, then the baseline, so that later strokes
// cover earlier ones. Lengths are a value's share of the scale's top, which ScaleAxis keeps above
// zero. Nothing is kept between calls.
constexpr double kTitleSize = 12;
constexpr double kLabelSize = 7.5;
constexpr double kAxisTitleSize = 8.5;
// Five steps give at most six ticks, since 0 has one too: a largest value of 7 pieces gets step 2
// and ticks 0 to 8.
constexpr int kMostIntervals = 5;
// Room kept for the value labels of column charts whatever their width
// ("$2,000,000" fits), so that charts one above the other line up.
constexpr double kValueLabelRoom = 46;
constexpr double kWidestColumn = 36;

// The largest stacked total of any category.
double LargestStack(const BarChart& chart) {
  double largest = 0;
  for (size_t i = 0; i < chart.categories.size(); ++i) {
    double stack = 0;
    for (const ChartSeries& s : chart.series) stack += i < s.values.size() ? s.values[i] : 0;
    largest = std::max(largest, stack);
  }
  return largest;
}

// Every how many categories a label fits without touching the next one.
size_t LabelStride(PdfCanvas& canvas, const std::vector<std::string>& labels, double spacing) {
  double widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, canvas.TextWidth(label, kLabelSize));
  const double needed = widest + 6;
  return spacing >= needed ? 1 : static_cast<size_t>(std::ceil(needed / spacing));
}

// Works leftwards from the right edge, last series first, so the names read in series order
// whatever their widths.
void DrawLegend(PdfCanvas& canvas, const ChartBox& box, const BarChart& chart) {
  if (chart.series.size() < 2) return;
  double x = box.x + box.width;
  for (auto s = chart.series.rbegin(); s != chart.series.rend(); ++s) {
    x -= canvas.TextWidth(s->name, kLabelSize);
    canvas.Text(x, box.y + 11, s->name, kLabelSize, false, TextAnchor::kLeft, kTextColour);
    x -= 12;
    canvas.Box(x, box.y + 4, 8, 8, s->colour);
    x -= 10;
  }
}

// Gridlines and labels of the value axis running up the left of `plot`.
void DrawVerticalValueAxis(PdfCanvas& canvas, const ChartBox& plot, const AxisScale& scale) {
  for (double tick : scale.ticks) {
    const double y = plot.y + plot.height - plot.height * tick / scale.top;
    canvas.Line(plot.x, y, plot.x + plot.width, y, 0.5, kGridColour);
    canvas.Text(plot.x - 4, y + 2.5, TickLabel(tick, scale), kLabelSize, false, TextAnchor::kRight, kTextColour);
  }
  canvas.Line(plot.x, plot.y, plot.x, plot.y + plot.height, 0.8, kAxisColour);
}

double WidestTick(PdfCanvas& canvas, const AxisScale& scale) {
  double widest = 0;
  for (double tick : scale.ticks) widest = std::max(widest, canvas.TextWidth(TickLabel(tick, scale), kLabelSize));
  return widest;
}

}  // namespace

void DrawColumnChart(PdfCanvas& canvas, const ChartBox& box, const BarChart& chart) {
  canvas.Text(box.x, box.y + 12, chart.title, kTitleSize, true, TextAnchor::kLeft, kTextColour);
  DrawLegend(canvas, box, chart);
  const AxisScale scale = ScaleAxis(LargestStack(chart), chart.unit, kMostIntervals);
  // The left margin depends on the tick labels, so the scale must be known before the plot
  // rectangle.
  const double left = box.x + 16 + std::max(WidestTick(canvas, scale), kValueLabelRoom) + 6;
  const ChartBox plot{left, box.y + 28, box.x + box.width - left, box.height - 28 - 32};
  DrawVerticalValueAxis(canvas, plot, scale);
  canvas.Text(box.x + 8, plot.y + plot.height / 2, chart.valueTitle, kAxisTitleSize, false, TextAnchor::kCentre,
              kTextColour, -90);

  const size_t count = chart.categories.size();
  // Without categories the division is skipped, and the empty axes are still drawn.
  const double spacing = count > 0 ? plot.width / static_cast<double>(count) : plot.width;
  // Spacing 10 gives bars of 7.8; spacing 60 would give 46.8 and is held to 36, centred in its
  // slot.
  const double barWidth = std::clamp(spacing * 0.78, 0.4, kWidestColumn);
  const double bottom = plot.y + plot.height;
  for (size_t i = 0; i < count; ++i) {
    double stacked = 0;
    const double x = plot.x + spacing * static_cast<double>(i) + (spacing - barWidth) / 2;
    for (const ChartSeries& s : chart.series) {
      const double value = i < s.values.size() ? s.values[i] : 0;
      if (value <= 0) continue;
      // Each segment starts where the last one ended: with height 100 and top 10, values 4 and 3
      // cover 0 to 40 and 40 to 70.
      const double y0 = bottom - plot.height * stacked / scale.top;
      stacked += value;
      const double y1 = bottom - plot.height * stacked / scale.top;
      canvas.Box(x, y1, barWidth, y0 - y1, s.colour);
    }
  }
  canvas.Line(plot.x, bottom, plot.x + plot.width, bottom, 0.8, kAxisColour);
  const size_t stride = LabelStride(canvas, chart.categories, spacing);
  for (size_t i = 0; i < count; i += stride) {
    // The middle of the slot is also the middle of its column, even when the bar width was
    // clamped.
    const double centre = plot.x + spacing * (static_cast<double>(i) + 0.5);
    canvas.Line(centre, bottom, centre, bottom + 3, 0.5, kAxisColour);
    canvas.Text(centre, bottom + 12, chart.categories[i], kLabelSize, false, TextAnchor::kCentre, kTextColour);
  }
  canvas.Text(plot.x + plot.width / 2, box.y + box.height - 4, chart.categoryTitle, kAxisTitleSize, false,
              TextAnchor::kCentre, kTextColour);
}

void DrawHorizontalBarChart(PdfCanvas& canvas, const ChartBox& box, const BarChart& chart) {
  canvas.Text(box.x, box.y + 12, chart.title, kTitleSize, true, TextAnchor::kLeft, kTextColour);
  // Without a series only the title appears; front() below needs at least one.
  if (chart.series.empty()) return;
  const ChartSeries& series = chart.series.front();
  double largest = 0;
  double widestLabel = 0;
  for (size_t i = 0; i < chart.categories.size(); ++i) {
    largest = std::max(largest, i < series.values.size() ? series.values[i] : 0);
    // Measured at the same enlarged size the labels are drawn with below; change both together.
    widestLabel = std::max(widestLabel, canvas.TextWidth(chart.categories[i], kLabelSize + 1));
  }
  const AxisScale scale = ScaleAxis(largest, chart.unit, kMostIntervals);
  const double left = box.x + 16 + widestLabel + 6;
  // The top tick's label is centred on the plot's right edge, so half its width is kept free
  // inside the box.
  const double right = box.x + box.width - canvas.TextWidth(TickLabel(scale.top, scale), kLabelSize) / 2;
  const ChartBox plot{left, box.y + 24, right - left, box.height - 24 - 32};
  const double bottom = plot.y + plot.height;
  for (double tick : scale.ticks) {
    const double x = plot.x + plot.width * tick / scale.top;
    canvas.Line(x, plot.y, x, bottom, 0.5, kGridColour);
    canvas.Text(x, bottom + 11, TickLabel(tick, scale), kLabelSize, false, TextAnchor::kCentre, kTextColour);
  }
  const size_t count = chart.categories.size();
  const double spacing = count > 0 ? plot.height / static_cast<double>(count) : plot.height;
  for (size_t i = 0; i < count; ++i) {
    const double value = i < series.values.size() ? series.values[i] : 0;
    const double y = plot.y + spacing * static_cast<double>(i);
    // A row of 20 holds a bar of 14 with 3 free on either side; a zero value leaves the row with
    // its label alone.
    if (value > 0) canvas.Box(plot.x, y + spacing * 0.15, plot.width * value / scale.top, spacing * 0.7, series.colour);
    canvas.Text(plot.x - 6, y + spacing / 2 + 3, chart.categories[i], kLabelSize + 1, false, TextAnchor::kRight,
                kTextColour);
  }
  canvas.Line(plot.x, plot.y, plot.x, bottom, 0.8, kAxisColour);
  canvas.Line(plot.x, bottom, plot.x + plot.width, bottom, 0.8, kAxisColour);
  canvas.Text(plot.x + plot.width / 2, box.y + box.height - 4, chart.valueTitle, kAxisTitleSize, false,
              TextAnchor::kCentre, kTextColour);
  canvas.Text(box.x + 8, plot.y + plot.height / 2, chart.categoryTitle, kAxisTitleSize, false, TextAnchor::kCentre,
              kTextColour, -90);
}

}  // namespace shiptab

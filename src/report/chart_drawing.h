// The report's bar charts on a PdfCanvas: columns over categories (days,
// weeks, months, zones), one series or several stacked, and horizontal bars
// (services); each with a title, a value axis of round ticks
// (axis_scale.h) with gridlines and a label, and a labelled category axis
// whose labels are thinned so that none overlap. Draws only inside the
// box it is given.
#pragma once

#include <string>
#include <vector>

#include "report/axis_scale.h"
#include "report/pdf_canvas.h"

namespace shiptab {

struct ChartBox {
  double x = 0, y = 0, width = 0, height = 0;
};

struct ChartSeries {
  std::string name;            // in the legend when there are several
  std::vector<double> values;  // one per category, 0 or more
  Colour colour;
};

struct BarChart {
  std::string title;
  std::string categoryTitle;             // "Day", "Zone"
  std::string valueTitle;                // "Pieces", "Charges ($)"
  AxisUnit unit = AxisUnit::kPieces;
  std::vector<std::string> categories;  // labels, one per category
  std::vector<ChartSeries> series;      // stacked in this order
};

// Columns standing on the category axis along the bottom.
void DrawColumnChart(PdfCanvas& canvas, const ChartBox& box, const BarChart& chart);
// Bars from the category axis on the left; the first series only.
void DrawHorizontalBarChart(PdfCanvas& canvas, const ChartBox& box, const BarChart& chart);

// The colours of the report.
constexpr Colour kPackageColour{0.16, 0.36, 0.62};
constexpr Colour kLetterColour{0.93, 0.56, 0.20};
constexpr Colour kChargeColour{0.20, 0.55, 0.35};
constexpr Colour kGridColour{0.85, 0.85, 0.85};
constexpr Colour kAxisColour{0.25, 0.25, 0.25};
constexpr Colour kTextColour{0.10, 0.10, 0.10};

}  // namespace shiptab

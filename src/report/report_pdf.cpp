// The pages of the report's PDF.
#include "report/report_pdf.h"

#include <algorithm>

#include "report/chart_drawing.h"
#include "report/pdf_canvas.h"
#include "report/report_tables.h"

namespace shiptab {
namespace {

// Lays the figures out on pages: a cover, then charts and tables over time, by service, by zone
// and by company. Render calls the page methods in order, and each one after the cover begins with
// NextPage, which puts the footer on the page being left and resets y_. The cursor y_ is shared:
// charts go to fixed places, the page method sets y_ below them where a table follows on the same
// page, and Table moves it down row by row. Cells arrive as finished text from the table builders,
// so mainly positions and bar lengths are worked out here.
constexpr double kMargin = 54;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kFooterY = kPageHeight - 30;
// Comes to 728, which keeps the rows clear of the footer's baseline at 762.
constexpr double kBottom = kPageHeight - kMargin - 10;  // where table rows stop
constexpr double kCellSize = 9;
constexpr double kRowHeight = 13;
constexpr double kCellPadding = 14;
constexpr Colour kShadeColour{0.95, 0.95, 0.96};
constexpr Colour kMutedColour{0.35, 0.35, 0.35};

double Dollars(Currency amount) { return static_cast<double>(amount) / static_cast<double>(kCurrencyUnit); }

// Good for one Render, since that finishes the canvas. The figures are held by reference and must
// outlive the document.
class ReportDocument {
 public:
  explicit ReportDocument(const ReportFigures& figures)
      : figures_(figures), canvas_(ReportTitle() + (figures.shipperName.empty() ? "" : " - " + figures.shipperName)) {}

  Result<std::string> Render() {
    CoverPage();
    if (!figures_.empty()) {
      if (!figures_.bars.empty()) TimePages();
      ServicePage();
      ZonePage();
      CompanyPage();
    }
    // NextPage writes the footer just for pages that have a successor, so the last page, or the
    // lone cover of an empty report, gets its footer here.
    Footer();
    return canvas_.Finish();
  }

 private:
  void NextPage() {
    // The footer must come before NewPage: afterwards the page count has moved on and the text
    // would land on the next page.
    Footer();
    canvas_.NewPage();
    y_ = kMargin;
  }

  void Footer() {
    canvas_.Text(kMargin, kFooterY, ReportTitle() + ", " + PeriodText(figures_), 7.5, false, TextAnchor::kLeft,
                 kMutedColour);
    canvas_.Text(kPageWidth - kMargin, kFooterY, "Page " + std::to_string(canvas_.pages()), 7.5, false,
                 TextAnchor::kRight, kMutedColour);
  }

  void CoverPage();
  void TimePages();
  void ServicePage();
  void ZonePage();
  void CompanyPage();
  // The table from the cursor on, flowing onto new pages; its title left
  // out where the chart above it bears the same.
  void Table(const ReportTable& table, bool withBars, bool titled = true);
  std::vector<double> ColumnWidths(const ReportTable& table);
  void TableRow(const ReportTable& table, const std::vector<double>& widths, const std::vector<std::string>& cells,
                bool bold);

  const ReportFigures& figures_;
  PdfCanvas canvas_;
  // The top edge of the next row or title, not a baseline; text is drawn a few points below it.
  double y_ = kMargin;
};

void ReportDocument::CoverPage() {
  canvas_.Text(kMargin, 84, ReportTitle(), 24, true, TextAnchor::kLeft, kTextColour);
  canvas_.Text(kMargin, 112, figures_.shipperName, 15, false, TextAnchor::kLeft, kTextColour);
  canvas_.Text(kMargin, 132, PeriodText(figures_), 11, false, TextAnchor::kLeft, kMutedColour);
  canvas_.Line(kMargin, 146, kPageWidth - kMargin, 146, 1, kAxisColour);
  if (figures_.empty()) {
    canvas_.Text(kMargin, 190, NothingShippedText(figures_), 16, true, TextAnchor::kLeft, kTextColour);
    return;
  }
  double y = 180;
  const std::vector<TotalLine> lines = TotalLines(figures_);
  // Starts past the shipper and period lines, because the heading above already shows both.
  for (size_t i = kShipperAndPeriodLines; i < lines.size(); ++i) {
    canvas_.Text(kMargin, y, lines[i].label, 12, false, TextAnchor::kLeft, kMutedColour);
    canvas_.Text(kMargin + 210, y, lines[i].value, 12, true, TextAnchor::kLeft, kTextColour);
    y += 24;
  }
}

void ReportDocument::TimePages() {
  NextPage();
  // The loop below fills the series by index, so packages must stay first and letters second.
  BarChart pieces{std::string("Pieces per ") + BarSpanName(figures_.span), BarSpanHeading(figures_.span), "Pieces",
                  AxisUnit::kPieces, {}, {{"Packages", {}, kPackageColour}, {"Letters", {}, kLetterColour}}};
  BarChart charges{std::string("Charges per ") + BarSpanName(figures_.span), pieces.categoryTitle, "Charges ($)",
                   AxisUnit::kDollars, {}, {{"Charges", {}, kChargeColour}}};
  for (const BarTotals& bar : figures_.bars) {
    const std::string label = BarTickLabel(bar.days, figures_.span);
    pieces.categories.push_back(label);
    charges.categories.push_back(label);
    pieces.series[0].values.push_back(static_cast<double>(bar.totals.packages));
    pieces.series[1].values.push_back(static_cast<double>(bar.totals.letters));
    charges.series[0].values.push_back(Dollars(bar.totals.charges));
  }
  // The two charts take 54 to 374 and 404 to 724, which just fits above kBottom, so the table
  // needs a page of its own.
  DrawColumnChart(canvas_, {kMargin, kMargin, kContentWidth, 320}, pieces);
  DrawColumnChart(canvas_, {kMargin, kMargin + 350, kContentWidth, 320}, charges);
  NextPage();
  Table(TimeChargesTable(figures_), false);
}

void ReportDocument::ServicePage() {
  NextPage();
  const ReportTable table = ServiceChargesTable(figures_);
  BarChart chart{table.title, "Service", "Charges ($)", AxisUnit::kDollars, {}, {{"Charges", {}, kChargeColour}}};
  for (size_t i = 0; i < table.rows.size(); ++i) {
    chart.categories.push_back(table.rows[i][0]);
    chart.series[0].values.push_back(Dollars(table.barValues[i]));
  }
  DrawHorizontalBarChart(canvas_, {kMargin, kMargin, kContentWidth, 60 + 22.0 * static_cast<double>(table.rows.size())},
                         chart);
  // Leaves 20 points under the chart, which grows by 22 for each service: with five rows it ends
  // at 224 and the table starts at 244.
  y_ = kMargin + 80 + 22.0 * static_cast<double>(table.rows.size());
  // The chart already bears the table's title, so it is left out here; a continued page still
  // prints it.
  Table(table, false, false);
}

void ReportDocument::ZonePage() {
  NextPage();
  const ReportTable table = ZoneChargesTable(figures_);
  BarChart chart{table.title, "Zone", "Charges ($)", AxisUnit::kDollars, {}, {{"Charges", {}, kChargeColour}}};
  for (size_t i = 0; i < table.rows.size(); ++i) {
    chart.categories.push_back(table.rows[i][0]);
    chart.series[0].values.push_back(Dollars(table.barValues[i]));
  }
  DrawColumnChart(canvas_, {kMargin, kMargin, kContentWidth, 250}, chart);
  // The chart ends at 304, so this too leaves a gap of 20 points.
  y_ = kMargin + 270;
  Table(table, false, false);
}

void ReportDocument::CompanyPage() {
  NextPage();
  Table(CompanyChargesTable(figures_), true);
}

// Makes each column as wide as its widest cell plus padding, measuring headings and totals in bold
// because TableRow draws them so. Every row must have a cell for each column; the total row may be
// empty or shorter.
std::vector<double> ReportDocument::ColumnWidths(const ReportTable& table) {
  std::vector<double> widths;
  for (size_t c = 0; c < table.columns.size(); ++c) {
    double width = canvas_.TextWidth(table.columns[c].heading, kCellSize, true);
    for (const auto& row : table.rows) width = std::max(width, canvas_.TextWidth(row[c], kCellSize));
    if (c < table.total.size()) width = std::max(width, canvas_.TextWidth(table.total[c], kCellSize, true));
    widths.push_back(width + kCellPadding);
  }
  return widths;
}

void ReportDocument::TableRow(const ReportTable& table, const std::vector<double>& widths,
                              const std::vector<std::string>& cells, bool bold) {
  double x = kMargin;
  for (size_t c = 0; c < table.columns.size() && c < cells.size(); ++c) {
    const bool left = table.columns[c].align == CellAlign::kLeft;
    // Right-aligned cells end half the padding, 7 points, before the column's edge, so they do not
    // touch a left-aligned column that follows.
    canvas_.Text(left ? x : x + widths[c] - kCellPadding / 2, y_ + 9.5, cells[c], kCellSize, bold,
                 left ? TextAnchor::kLeft : TextAnchor::kRight, kTextColour);
    x += widths[c];
  }
}

void ReportDocument::Table(const ReportTable& table, bool withBars, bool titled) {
  const std::vector<double> widths = ColumnWidths(table);
  double tableWidth = 0;
  for (double w : widths) tableWidth += w;
  const double barLeft = kMargin + tableWidth + 6;
  const double barRoom = kPageWidth - kMargin - barLeft;
  // The full-length bar stands for this value, so bars compare across all pages of the table; 0
  // means that no bars are drawn.
  const Currency largest = table.barValues.empty() ? 0 : *std::max_element(table.barValues.begin(), table.barValues.end());
  std::vector<std::string> headings;
  for (const TableColumn& column : table.columns) headings.push_back(column.heading);
  // Draws the title, if there is one, and the headings, and leaves y_ at the first row. It runs
  // again on each page the rows flow onto.
  auto head = [&](const std::string& title) {
    if (!title.empty()) {
      canvas_.Text(kMargin, y_ + 12, title, 12, true, TextAnchor::kLeft, kTextColour);
      y_ += 22;
    }
    TableRow(table, widths, headings, true);
    y_ += kRowHeight;
    canvas_.Line(kMargin, y_ + 1, kMargin + tableWidth, y_ + 1, 0.8, kAxisColour);
    y_ += 3;
  };
  head(titled ? table.title : std::string());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    // Tested before drawing, so that no row crosses kBottom: a row starting at 715 still fits, one
    // at 716 goes to a new page.
    if (y_ + kRowHeight > kBottom) {
      NextPage();
      head(table.title + " (continued)");
    }
    // The shade goes down first, since a box drawn later would cover the row's text.
    if (r % 2 == 1) canvas_.Box(kMargin, y_, tableWidth, kRowHeight, kShadeColour);
    TableRow(table, widths, table.rows[r], false);
    // A row with zero or negative charges gets no bar, and a largest value of 0 never reaches the
    // division.
    if (withBars && largest > 0 && r < table.barValues.size() && table.barValues[r] > 0) {
      // Scales to the room right of the table: 50 against a largest of 200 fills a quarter of it.
      // The floor of half a point below keeps tiny charges visible.
      const double length = barRoom * Dollars(table.barValues[r]) / Dollars(largest);
      canvas_.Box(barLeft, y_ + 2.5, std::max(length, 0.5), kRowHeight - 5, kChargeColour);
    }
    y_ += kRowHeight;
  }
  // The company table comes without a total row and ends here.
  if (table.total.empty()) return;
  // The 4 extra points allow for the rule above the total, so rule and total stay together on one
  // page.
  if (y_ + kRowHeight + 4 > kBottom) NextPage();
  canvas_.Line(kMargin, y_ + 1, kMargin + tableWidth, y_ + 1, 0.8, kAxisColour);
  y_ += 3;
  TableRow(table, widths, table.total, true);
  y_ += kRowHeight;
}

}  // namespace

Result<std::string> RenderReportPdf(const ReportFigures& figures) { return ReportDocument(figures).Render(); }

}  // namespace shiptab

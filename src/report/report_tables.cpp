// Cells of the report's totals and tables.
#include "report/report_tables.h"

#include "desk/julian_date.h"

namespace shiptab {
namespace {

// `part` of `whole` in per cent with one decimal ("21.7%"), to the nearest
// tenth; "-" when `whole` is 0.
std::string ShareText(__int128 part, __int128 whole) {
  // Keeps the division below from a zero divisor, as when nothing was charged.
  if (whole == 0) return "-";
  // Adding `whole` before dividing by twice `whole` rounds to the nearest tenth: 2 of 3 gives 4003
  // / 6 = 667, shown as "66.7%". The 128-bit operands keep large amounts from overflowing when
  // multiplied by 2000.
  const auto tenths = static_cast<int64_t>((part * 2000 + whole) / (2 * whole));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// The order must match PieceColumns, since cells and headings are paired by position alone.
std::vector<std::string> PieceCells(const PieceTotals& totals) {
  return {CountText(totals.packages), CountText(totals.letters), AmountText(totals.charges)};
}

std::vector<std::string> Row(std::string first, const PieceTotals& totals) {
  std::vector<std::string> row{std::move(first)};
  for (std::string& cell : PieceCells(totals)) row.push_back(std::move(cell));
  return row;
}

// Puts the table's own first column before the three that Row fills; a table that adds a column
// here must add a cell to its rows and total as well.
std::vector<TableColumn> PieceColumns(TableColumn first) {
  return {std::move(first), {"Packages", CellAlign::kRight, 10}, {"Letters", CellAlign::kRight, 9},
          {"Charges", CellAlign::kRight, 16}};
}

}  // namespace

std::string ReportTitle() { return "Shipping report"; }

std::string PeriodText(const ReportFigures& figures) {
  if (!figures.period) return "no shipping dates";
  const ReportPeriod& p = *figures.period;
  const std::string first = JulianToDateText(p.firstDay);
  // Days counts both ends, so a period that starts and ends on the same day has 1 and is written
  // as a single date.
  if (p.Days() == 1) return first + " (one day)";
  return first + " to " + JulianToDateText(p.lastDay) + " (" + CountText(p.Days()) + " days)";
}

std::string NothingShippedText(const ReportFigures& figures) {
  if (!figures.period) return "No shipments in the history.";
  const ReportPeriod& p = *figures.period;
  if (p.Days() == 1) return "No shipments on " + JulianToDateText(p.firstDay) + ".";
  return "No shipments from " + JulianToDateText(p.firstDay) + " to " + JulianToDateText(p.lastDay) + ".";
}

std::vector<TotalLine> TotalLines(const ReportFigures& f) {
  // Shipper and period must stay the first two: the PDF cover skips kShipperAndPeriodLines
  // entries, having drawn both in its heading.
  std::vector<TotalLine> lines = {
      {"Shipper", f.shipperName.empty() ? "(no name in the shipper settings)" : f.shipperName},
      {"Period", PeriodText(f)},
      {"Packages", CountText(f.all.packages)},
      {"Letters", CountText(f.all.letters)},
      {"Charges", AmountText(f.all.charges)},
      {"Average charge per package", AmountText(f.AveragePackageCharge())},
      {"COD collected", AmountText(f.codAmount) + " on " + CountText(f.codPieces) + " pieces"},
      {"Residential share", ShareText(f.residentialPackages, f.all.packages) + " (" +
                                CountText(f.residentialPackages) + " of " + CountText(f.all.packages) +
                                " packages)"},
  };
  // Shown just when there are such pieces, to explain why the totals above can exceed the table by
  // date.
  if (f.undatedPieces > 0) {
    lines.push_back({"Without a shipping date", CountText(f.undatedPieces) + " pieces (in the totals, not by date)"});
  }
  return lines;
}

ReportTable TimeChargesTable(const ReportFigures& f) {
  ReportTable table;
  table.title = std::string("Pieces and charges per ") + BarSpanName(f.span);
  table.columns = PieceColumns({BarSpanHeading(f.span), CellAlign::kLeft, 12});
  // Summed from the bars and not taken from the overall totals, because those include pieces
  // without a shipping date that no bar holds. The total row thus agrees with the rows above it.
  PieceTotals sum;
  for (const BarTotals& bar : f.bars) {
    table.rows.push_back(Row(BarLabel(bar.days, f.span), bar.totals));
    sum.packages += bar.totals.packages;
    sum.letters += bar.totals.letters;
    sum.charges += bar.totals.charges;
  }
  table.total = Row("Total", sum);
  return table;
}

ReportTable ServiceChargesTable(const ReportFigures& f) {
  ReportTable table;
  table.title = "Charges by service";
  table.columns = PieceColumns({"Service", CellAlign::kLeft, 13});
  table.columns.push_back({"Share", CellAlign::kRight, 7});
  for (size_t s = 0; s < kReportServiceCount; ++s) {
    const PieceTotals& totals = f.byService[s];
    // Skips the row and its bar value together, so that barValues[i] still belongs to rows[i]; the
    // PDF pairs them by index.
    if (totals.pieces() == 0) continue;
    table.rows.push_back(Row(ReportServiceName(static_cast<ReportService>(s)), totals));
    // The ninth-hand cell for the Share column, after the four from Row; the share is of all
    // charges in the report.
    table.rows.back().push_back(ShareText(totals.charges, f.all.charges));
    table.barValues.push_back(totals.charges);
  }
  table.total = Row("Total", f.all);
  // Written out and not added up, because each share is rounded by itself: three equal thirds show
  // 33.3% each, which sums to 99.9%.
  table.total.push_back(f.all.charges != 0 ? "100.0%" : "-");
  return table;
}

ReportTable ZoneChargesTable(const ReportFigures& f) {
  ReportTable table;
  table.title = "Charges by zone";
  table.columns = PieceColumns({"Zone", CellAlign::kRight, 6});
  for (const auto& [zone, totals] : f.byZone) {
    // A zone without pieces gets neither a row nor a bar value, which keeps the two lists in step.
    if (totals.pieces() == 0) continue;
    table.rows.push_back(Row(std::to_string(zone), totals));
    table.barValues.push_back(totals.charges);
  }
  table.total = Row("Total", f.all);
  return table;
}

ReportTable CompanyChargesTable(const ReportFigures& f) {
  ReportTable table;
  table.title = "The " + std::to_string(f.topCompanies.size()) + " companies with the highest charges";
  // The full number of companies is named just when the list leaves some out: 20 listed of 150
  // adds " (of 150)".
  if (f.topCompanies.size() < static_cast<size_t>(f.companies)) {
    table.title += " (of " + CountText(f.companies) + ")";
  }
  table.columns = {{"#", CellAlign::kRight, 3},
                   {"Company", CellAlign::kLeft, 30},
                   {"Pieces", CellAlign::kRight, 9},
                   {"Charges", CellAlign::kRight, 16}};
  // Ranks follow the order of topCompanies as it stands; nothing is sorted here.
  int rank = 0;
  for (const CompanyTotals& c : f.topCompanies) {
    table.rows.push_back({std::to_string(++rank), c.company.empty() ? "(no company)" : c.company,
                          CountText(c.totals.pieces()), AmountText(c.totals.charges)});
    table.barValues.push_back(c.totals.charges);
  }
  // The total row stays empty, which the PDF's Table takes as a sign to draw neither rule nor
  // total.
  return table;
}

}  // namespace shiptab

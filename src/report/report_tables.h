// The owner's report as text cells, the one source of both forms: the
// lines of totals of the first page and the tables (pieces and charges by
// day, week or month, by service, by zone, and the companies with the
// highest charges). The PDF draws them beside its charts; the text form
// prints them in 80 columns; both thus show the same rows. Pure
// formatting of ReportFigures; touches nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/field_types.h"
#include "report/number_text.h"
#include "report/report_tally.h"

namespace shiptab {

// "Shipping report", with the shipper's name and the period.
std::string ReportTitle();
// "01-05-2027 to 03-31-2027 (86 days)", or "01-05-2027 (one day)"; "no
// shipping dates" without a period.
std::string PeriodText(const ReportFigures& figures);
// What an empty report says instead of its figures: "No shipments from
// 01-05-2027 to 01-09-2027." or "No shipments in the history."
std::string NothingShippedText(const ReportFigures& figures);

// One line of the totals: "Packages", "1,234".
struct TotalLine {
  std::string label;
  std::string value;
};
// Shipper, period, packages, letters, charges, average charge per package,
// COD collected, residential share, and the pieces without a shipping
// date where there are any. The first kShipperAndPeriodLines name the
// shipper and the period.
std::vector<TotalLine> TotalLines(const ReportFigures& figures);
constexpr size_t kShipperAndPeriodLines = 2;

enum class CellAlign { kLeft, kRight };

struct TableColumn {
  std::string heading;
  CellAlign align = CellAlign::kRight;
  int width = 10;  // characters of the text form (the heading fits)
};

struct ReportTable {
  std::string title;
  std::vector<TableColumn> columns;
  std::vector<std::vector<std::string>> rows;  // one cell per column
  std::vector<std::string> total;              // the last row, "Total"; empty when none
  // For the bar beside each row, where the table has one: the row's charges.
  std::vector<Currency> barValues;
};

// Day (week from, month) | Packages | Letters | Charges: one row per bar of
// the period, then the total of the bars.
ReportTable TimeChargesTable(const ReportFigures& figures);
// Service | Packages | Letters | Charges | Share (of all charges): every
// service with pieces, in the order of ReportService.
ReportTable ServiceChargesTable(const ReportFigures& figures);
// Zone | Packages | Letters | Charges: every zone with pieces, ascending.
ReportTable ZoneChargesTable(const ReportFigures& figures);
// Rank | Company | Pieces | Charges, with bar values: the top companies.
ReportTable CompanyChargesTable(const ReportFigures& figures);

}  // namespace shiptab

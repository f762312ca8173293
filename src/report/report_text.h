// The owner's report as plain text of at most 80 columns, for a terminal or
// a mail: the totals, then the tables of report_tables.h one below the
// other, each with a heading row and its total. Pure formatting; the
// caller writes the text where it goes.
#pragma once

#include <string>

#include "report/report_tables.h"
#include "report/report_tally.h"

namespace shiptab {

constexpr int kReportTextWidth = 80;

// The whole text, lines ended by "\n". An empty report is its title, the
// shipper, the period and NothingShippedText.
std::string ReportText(const ReportFigures& figures);

// The lines of one table (title, heading, rule, rows, rule, total).
std::string TableText(const ReportTable& table);

// The characters (not bytes) of UTF-8 `text`.
size_t TextColumns(const std::string& text);

}  // namespace shiptab

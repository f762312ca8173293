// The owner's report as a PDF of US Letter pages drawn with cairo: a first
// page of totals; pieces (packages and letters stacked) and charges per
// day, week or month as column charts, then their table; charges by
// service as bars with their table; charges by zone as columns with their
// table; the companies with the highest charges as a table with a bar
// beside each. Every chart's numbers are also in a table (report_tables.h,
// the same cells the text form prints). An empty report is one page that
// says so. Builds the document in memory; touches no file.
#pragma once

#include <string>

#include "platform/status.h"
#include "report/report_tally.h"

namespace shiptab {

// The PDF bytes, or why cairo or the fonts could not make them.
Result<std::string> RenderReportPdf(const ReportFigures& figures);

}  // namespace shiptab

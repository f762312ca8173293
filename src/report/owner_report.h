// The owner's report from the data directory: the entries of the history
// in a period (and, when asked, of the open log) summed with the charts of
// the day into ReportFigures, for report_pdf.h and report_text.h. Reads
// the shipper settings and rate charts (day_charges.h) and the keyed files
// through entry_reading.h in the current directory; writes nothing.
#pragma once

#include "platform/status.h"
#include "report/entry_reading.h"
#include "report/report_tally.h"

namespace shiptab {

struct ReportRequest {
  DayRange range;        // shipping dates; either end may be open
  bool withLog = false;  // add the entries of the open log, as shipped today
};

// The figures of `request`. The open log's entries have no shipping date
// yet; they count as shipped today, so they are in the report when the
// period holds today. Fails as ReadHistoryEntries does, or IoError when a
// chart file cannot be read or a sum leaves the range of amounts.
Result<ReportFigures> GatherReport(const ReportRequest& request);

}  // namespace shiptab

// Gathering the report's figures.
#include "report/owner_report.h"

#include "desk/day_charges.h"
#include "desk/julian_date.h"
#include "platform/clock.h"
#include "platform/failure.h"

namespace shiptab {

// Feeds the history and then, when asked, the open log into one tally and returns its finished
// figures, stopping at the first read that fails.
Result<ReportFigures> GatherReport(const ReportRequest& request) {
  try {
    const DayCharges charges;
    ReportTally tally(charges, request.range.fromDay, request.range.toDay);
    Status read = ReadHistoryEntries(request.range, [&](const ShipmentEntry& entry) {
      tally.Add(entry, entry.SHIPDATE.get());
    });
    if (!read.ok()) return read;
    const int32_t today = JulianDayNumber(Today());
    // The log is left unread when today is outside the period, since its entries would all count
    // on today.
    if (request.withLog && request.range.Holds(today)) {
      read = ReadLogEntries([&](const ShipmentEntry& entry) { tally.Add(entry, today); });
      if (!read.ok()) return read;
    }
    return tally.Finish();
  } catch (const PlatformFailure& failure) {
    return Status::IoError(failure.what());
  }
}

}  // namespace shiptab

// The entries the owner's report sums, read from the record manager: the
// history "upshist.dat" for a period of shipping dates, and the open log
// "shiptab.dat". The one place the report reads keyed files, so that the
// record manager's several-records reads can replace the walk of single
// reads here alone. Opens and closes the files through the keyword layer
// in the current directory; a file that does not exist reads as empty and
// is not created.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "desk/shipment_entry.h"
#include "platform/status.h"

namespace shiptab {

// Shipping dates fromDay..toDay (Julian Day Numbers, both included); an
// unset end is open. Compared as the history export compares them, so a
// stored 0 is inside a period with no first day.
struct DayRange {
  std::optional<int32_t> fromDay;
  std::optional<int32_t> toDay;
  bool Holds(int32_t day) const { return (!fromDay || day >= *fromDay) && (!toDay || day <= *toDay); }
};

using EntryVisit = std::function<void(const ShipmentEntry&)>;

// Calls `visit` with every history entry whose SHIPDATE `range` holds, in
// SHIPDATE order (key 4), starting at the first day when there is one.
// Fails Unavailable when no record manager answers, IoError when it refuses
// the open or a read (the message names the file and the status).
Status ReadHistoryEntries(const DayRange& range, const EntryVisit& visit);

// Calls `visit` with every entry of the open log, in reference order.
// Fails as ReadHistoryEntries.
Status ReadLogEntries(const EntryVisit& visit);

}  // namespace shiptab

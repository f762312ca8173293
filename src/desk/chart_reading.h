// Reading the chart and settings files of a data directory without changing
// or creating them: a missing file, or a record beyond its end, reads as
// zero bytes, as the main program reads them. Writes go through
// FixedRecordFile, which creates a missing file. Touches "upszone.dat",
// "upsczone.dat", "upsrates.dat" and "upsshipr.dat" in the current
// directory; failures throw PlatformFailure.
#pragma once

#include <array>

#include "desk/chart_records.h"

namespace shiptab {

// Records 1..89 of "upsrates.dat" at [1..89]; [0] is unused.
using RateTable = std::array<RateRecord, 90>;

ZoneTable ReadZoneChart();
CanadianZoneTable ReadCanadianZoneChart();
RateTable ReadRateCharts();
ShipperSettings ReadSettings();

}  // namespace shiptab

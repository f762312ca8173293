// The shipper file split of shipsplit: the shipper settings that earlier
// versions kept at the start of record 1 of the rate file "upsrates.dat"
// (its first 298 of 560 bytes) are written as record 1 of "upsshipr.dat".
// Touches those two files in the current directory ("upsrates.dat" only
// read); relies on FixedRecordFile of platform/dos_files.h and the records
// of desk/chart_records.h. Uses no keyed files.
#pragma once

#include "convert/common/conversion_result.h"

namespace shiptab {

// Copies the first 298 bytes of record 1 of "upsrates.dat", byte for byte,
// into record 1 of "upsshipr.dat" (created when missing; its later records
// stay). Stops, changing nothing, when "upsrates.dat" is missing, holds no
// record 1 or only zero bytes in those 298 (data already split: its rate
// file never writes record 1), or when a file cannot be read or written; the
// message says why.
// Completed: `copied` is 1.
ConversionResult RunShipperSplit();

}  // namespace shiptab

// shipsplit's move of the shipper settings out of the rate file.
#include "convert/common/shipper_split.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "convert/common/history_handover.h"
#include "platform/dos_files.h"
#include "platform/failure.h"

namespace shiptab {

static_assert(sizeof(ShipperSettings) <= sizeof(RateRecord));

ConversionResult RunShipperSplit() {
  ConversionResult result;
  try {
    // Opening would create a missing rate file; it must already be there.
    if (!DosFileExists(kRateFileName)) {
      result.message = NothingChanged("There is no upsrates.dat in this directory to take the shipper settings from.");
      return result;
    }
    RateRecord first;
    {
      FixedRecordFile rates(kRateFileName, sizeof(RateRecord));
      if (!rates.Read(1, &first)) {
        result.message = NothingChanged("upsrates.dat holds no record 1: there are no shipper settings to move.");
        return result;
      }
    }
    ShipperSettings settings;
    std::memcpy(&settings, &first, sizeof settings);
    // Data already split keeps record 1 of the rate file unwritten (zero
    // bytes once a rate chart is saved): copying it would wipe the settings.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&settings);
    if (std::all_of(bytes, bytes + sizeof settings, [](unsigned char b) { return b == 0; })) {
      result.message = NothingChanged(
          "Record 1 of upsrates.dat holds no shipper settings (only zero bytes): they were moved already.");
      return result;
    }
    FixedRecordFile settingsFile(kSettingsFileName, sizeof(ShipperSettings));
    settingsFile.Write(1, &settings);
  } catch (const PlatformFailure& failure) {
    result.message = "The shipper settings cannot be copied: " + std::string(failure.what()) + ".\n";
    return result;
  }
  result.completed = true;
  result.copied = 1;
  result.message = "The shipper settings were copied from upsrates.dat into upsshipr.dat.\n";
  return result;
}

}  // namespace shiptab

// The chart and settings files read whole, never created.
#include "desk/chart_reading.h"

#include "desk/chart_files.h"
#include "platform/dos_files.h"

namespace shiptab {
namespace {

// Reads records 1..count of `name` into `records`; zero bytes where the file
// or the record is missing.
template <typename Record, size_t N>
void ReadRecords(const char* name, std::array<Record, N>& records, size_t first = 0) {
  records.fill(Record{});
  if (!DosFileExists(name)) return;
  FixedRecordFile file(name, sizeof(Record));
  for (size_t i = first; i < N; ++i) file.Read(static_cast<uint32_t>(i + 1 - first), &records[i]);
}

}  // namespace

ZoneTable ReadZoneChart() {
  ZoneTable table;
  ReadRecords(kZoneFileName, table);
  return table;
}

CanadianZoneTable ReadCanadianZoneChart() {
  CanadianZoneTable table;
  ReadRecords(kCanadianZoneFileName, table);
  return table;
}

RateTable ReadRateCharts() {
  RateTable table;
  ReadRecords(kRateFileName, table, 1);
  return table;
}

ShipperSettings ReadSettings() {
  std::array<ShipperSettings, 1> settings;
  ReadRecords(kSettingsFileName, settings);
  return settings[0];
}

}  // namespace shiptab

// Opening, creating, reading and writing the chart and settings files.
#include "desk/chart_files.h"

#include <cstring>

#include "platform/failure.h"

namespace shiptab {
namespace {

// Opens a chart file and reads its records into `table`, or, when the file
// is missing, creates it and writes every record of `table`.
template <typename Table>
void LoadOrCreateTable(FixedRecordFile& file, const char* name, Table& table) {
  constexpr uint32_t kLength = sizeof(typename Table::value_type);
  // The existence test must come before Open, which creates a missing file; tested afterwards, a
  // new file would pass for an old one and its zero bytes would overwrite the table.
  if (DosFileExists(name)) {
    file.Open(name, kLength);
    // Records count from 1 and the table from 0, so table[191] of the US chart is record 192.
    for (size_t i = 0; i < table.size(); ++i) file.Read(static_cast<uint32_t>(i + 1), &table[i]);
  } else {
    file.Open(name, kLength);
    for (size_t i = 0; i < table.size(); ++i) file.Write(static_cast<uint32_t>(i + 1), &table[i]);
  }
}

// Accepts 1 to count and throws before the file is touched; index 193 of the US chart would
// otherwise add a record that no table holds.
void CheckIndex(int index, int count) {
  if (index < 1 || index > count) throw PlatformFailure(FailureKind::BadRecordNumber);
}

}  // namespace

void OpenChartFiles(ChartFiles& files, ZoneTable& zoneTable, ShipperNumber& shipperNumber,
                    CanadianZoneTable& canadianZoneTable, ShipperSettings& settings) {
  LoadOrCreateTable(files.zones, kZoneFileName, zoneTable);

  if (DosFileExists(kShipperNumberFileName)) {
    FixedRecordFile numberFile(kShipperNumberFileName, sizeof(ShipperNumber));
    numberFile.Read(1, &shipperNumber);
    numberFile.Close();
  } else {
    // Copies exactly the ten characters of the field and leaves out the literal's terminating
    // null, so the number must not be read as a C string.
    std::memcpy(shipperNumber.number, kDefaultShipperNumber, sizeof shipperNumber.number);
  }

  LoadOrCreateTable(files.canadianZones, kCanadianZoneFileName, canadianZoneTable);

  // No table is filled here, because rates are read one zone at a time through ReadRateRecord.
  files.rates.Open(kRateFileName, sizeof(RateRecord));

  if (DosFileExists(kSettingsFileName)) {
    files.settings.Open(kSettingsFileName, sizeof(ShipperSettings));
    files.settings.Read(1, &settings);
  } else {
    files.settings.Open(kSettingsFileName, sizeof(ShipperSettings));
    files.settings.Write(1, &settings);
  }
}

void ReopenChartFiles(ChartFiles& files) {
  // Closing first lets this run whether the four files are open or already closed.
  CloseChartFiles(files);
  files.zones.Open(kZoneFileName, sizeof(ZoneRecord));
  files.canadianZones.Open(kCanadianZoneFileName, sizeof(CanadianZoneRecord));
  files.rates.Open(kRateFileName, sizeof(RateRecord));
  files.settings.Open(kSettingsFileName, sizeof(ShipperSettings));
}

void CloseChartFiles(ChartFiles& files) {
  files.zones.Close();
  files.canadianZones.Close();
  files.rates.Close();
  files.settings.Close();
}

void ReadRateRecord(const ChartFiles& files, int zone, RateRecord& record) {
  // The check precedes the unsigned cast, which would turn zone -1 into record 4294967295.
  if (zone < 1) throw PlatformFailure(FailureKind::BadRecordNumber);
  files.rates.Read(static_cast<uint32_t>(zone), &record);
}

void WriteRateRecord(ChartFiles& files, int zone, const RateRecord& record) {
  if (zone < 1) throw PlatformFailure(FailureKind::BadRecordNumber);
  files.rates.Write(static_cast<uint32_t>(zone), &record);
}

void WriteZoneRecord(ChartFiles& files, int index, const ZoneRecord& record) {
  CheckIndex(index, kZoneRecordCount);
  // Only the file changes here; a caller that also keeps the row in a ZoneTable has to update that
  // copy itself.
  files.zones.Write(static_cast<uint32_t>(index), &record);
}

void WriteCanadianZoneRecord(ChartFiles& files, int index, const CanadianZoneRecord& record) {
  CheckIndex(index, kCanadianZoneRecordCount);
  files.canadianZones.Write(static_cast<uint32_t>(index), &record);
}

void WriteShipperSettings(ChartFiles& files, const ShipperSettings& settings) {
  files.settings.Write(1, &settings);
}

}  // namespace shiptab

// The fixed-length chart and settings files of the main program and their
// copies in memory: opening or creating "upszone.dat", "upsczone.dat",
// "upsrates.dat" and "upsshipr.dat" at start-up (they stay open for the whole
// run), the one-time read of "upsno.dat", reopening after the set of files
// is rebuilt, and reading and writing records by number. Touches only those
// files in the current directory; relies on FixedRecordFile and DosFileExists
// of platform/dos_files.h. File failures throw PlatformFailure.
#pragma once

#include "desk/chart_records.h"
#include "platform/dos_files.h"

namespace shiptab {

constexpr char kZoneFileName[] = "upszone.dat";
constexpr char kCanadianZoneFileName[] = "upsczone.dat";
constexpr char kRateFileName[] = "upsrates.dat";
constexpr char kSettingsFileName[] = "upsshipr.dat";
constexpr char kShipperNumberFileName[] = "upsno.dat";

// The chart and settings files that stay open for the whole run.
struct ChartFiles {
  FixedRecordFile zones;          // "upszone.dat", 12-byte records
  FixedRecordFile canadianZones;  // "upsczone.dat", 9-byte records
  FixedRecordFile rates;          // "upsrates.dat", 560-byte records
  FixedRecordFile settings;       // "upsshipr.dat", 298-byte record 1
};

// Start-up, in this order:
//  "upszone.dat": exists -> open and read records 1..192 into `zoneTable`;
//    missing -> create it and write the 192 records of `zoneTable` (all zero
//    at start-up, so the new file is 2,304 zero bytes);
//  "upsno.dat": exists -> read record 1 into `shipperNumber` and close it;
//    missing -> `shipperNumber` is "XX 123-456" and no file is created;
//  "upsczone.dat": as "upszone.dat" with 168 records of 9 bytes;
//  "upsrates.dat": opened, created empty when missing;
//  "upsshipr.dat": exists -> open and read record 1 into `settings`;
//    missing -> create it with `settings` (zero at start-up) as record 1.
// Records missing at the end of a short file read as zero bytes.
// Throws PlatformFailure when a file cannot be opened, read or written.
void OpenChartFiles(ChartFiles& files, ZoneTable& zoneTable, ShipperNumber& shipperNumber,
                    CanadianZoneTable& canadianZoneTable, ShipperSettings& settings);

// Opens the four files again with their record lengths (after CloseChartFiles,
// when the set of files is rebuilt). The tables in memory are not re-read.
// Throws PlatformFailure when a file cannot be opened.
void ReopenChartFiles(ChartFiles& files);

// Closes the four files; closing a closed file does nothing.
void CloseChartFiles(ChartFiles& files);

// Reads record `zone` of "upsrates.dat" into `record`. A record beyond the end
// of the file reads as 560 zero bytes (every rate 0). Zone 0 or below has no
// record and throws PlatformFailure (BadRecordNumber).
void ReadRateRecord(const ChartFiles& files, int zone, RateRecord& record);

// Writes `record` as record `zone` (1 or above) of "upsrates.dat".
void WriteRateRecord(ChartFiles& files, int zone, const RateRecord& record);

// Writes row `index` (1..192) of the US zone chart; (1..168) of the Canadian.
void WriteZoneRecord(ChartFiles& files, int index, const ZoneRecord& record);
void WriteCanadianZoneRecord(ChartFiles& files, int index, const CanadianZoneRecord& record);

// Writes `settings` back as record 1 of "upsshipr.dat".
void WriteShipperSettings(ChartFiles& files, const ShipperSettings& settings);

}  // namespace shiptab

// The records of the chart and settings files, byte for byte: a row of the
// US zone chart ("upszone.dat"), a row of the Canadian zone chart
// ("upsczone.dat"), the rate chart of one zone ("upsrates.dat"), the shipper
// settings ("upsshipr.dat") and the UPS shipper number ("upsno.dat"). Plain
// structs of bytes and little-endian fields, so a record's size and offsets
// are its file layout. Touches nothing; relies on records/field_types.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/field_types.h"

namespace shiptab {

// One row of the US zone chart: the ZIP prefixes lowPrefix..highPrefix and the
// zone of each service for them. A row whose fields are all 0 is empty.
struct ZoneRecord {
  Le16 lowPrefix;           // first ZIP prefix of the row (0..999)
  Le16 highPrefix;          // last ZIP prefix of the row (0..999)
  Le16 groundZone;          // UPS Ground ("GN"/"ZN")
  Le16 threeDaySelectZone;  // UPS 3 Day Select ("3D"/"ST")
  Le16 secondDayAirZone;    // UPS 2nd Day Air ("2D"/"AR")
  Le16 nextDayAirZone;      // UPS Next Day Air ("1D"/"AR")
};
static_assert(sizeof(ZoneRecord) == 12);
static_assert(offsetof(ZoneRecord, lowPrefix) == 0);
static_assert(offsetof(ZoneRecord, highPrefix) == 2);
static_assert(offsetof(ZoneRecord, groundZone) == 4);
static_assert(offsetof(ZoneRecord, threeDaySelectZone) == 6);
static_assert(offsetof(ZoneRecord, secondDayAirZone) == 8);
static_assert(offsetof(ZoneRecord, nextDayAirZone) == 10);

// One row of the Canadian zone chart. Text is upper case, blank-padded when
// written by the editor; a row never edited holds zero bytes.
struct CanadianZoneRecord {
  char lowPrefix[3];   // first postal-code prefix of the row
  char highPrefix[4];  // last postal-code prefix: three characters and a blank
  Le16 zone;           // UPS zone of the row (0..89)
};
static_assert(sizeof(CanadianZoneRecord) == 9);
static_assert(offsetof(CanadianZoneRecord, lowPrefix) == 0);
static_assert(offsetof(CanadianZoneRecord, highPrefix) == 3);
static_assert(offsetof(CanadianZoneRecord, zone) == 7);

constexpr int kRatesPerRecord = 70;

// The rate chart of one zone: record z of "upsrates.dat" is zone z.
// rate[i - 1] is the commercial charge (Currency) of a package of i pounds.
struct RateRecord {
  Le64 rate[kRatesPerRecord];
};
static_assert(sizeof(RateRecord) == 560);
static_assert(offsetof(RateRecord, rate) == 0);

// The rate for `pounds` (1..70); any other weight has no rate and gives 0.
inline Currency RateForWeight(const RateRecord& record, int pounds) {
  if (pounds < 1 || pounds > kRatesPerRecord) return 0;
  return record.rate[pounds - 1].get();
}

// The shipper's settings, additional charges and letter rates: record 1 of
// "upsshipr.dat". Money fields are Currency; text fields are blank-padded
// when written from a screen; the reserved bytes are never written.
struct ShipperSettings {
  Le32 pickupRecordNumber;       // number of the next pickup record (manifest)
  Le64 codCharge;                // UPS charge for a COD package
  Le64 callTagCharge;            // charge for a call tag
  Le64 insuranceCharge;          // declared-value charge per 100 dollars
  Le64 residentialCharge;        // surcharge for a residential delivery
  Le64 letterRate22;             // letter rate, Next Day Air zone 22
  char shipperName[40];
  char shipperAddress[40];
  char shipperCityStateZip[40];
  char reserved164[10];          // never written by the program
  Le64 defaultReference;         // next reference offered (whole number); 0 = off
  Le16 printerType;              // 0 Unknown, 1 Epson, 2 LaserJet, 3 Okidata
  char originZipLow[6];          // first origin ZIP of the zone charts, 999-99
  char originZipHigh[6];         // last origin ZIP of the zone charts
  char reserved196[6];           // never written by the program
  Le64 letterRate87;             // letter rate, Canada zone 87
  Le64 letterRate88;             // letter rate, Canada zone 88
  Le64 letterRate89;             // letter rate, Canada zone 89
  Le64 letterRate12;             // letter rate, 2nd Day Air zone 12
  Le64 letterRate14;
  Le64 letterRate15;
  Le64 letterRate16;
  Le64 letterRate24;             // letter rate, Next Day Air zone 24
  Le64 letterRate25;
  Le16 optionFlags;              // the option bits below
  Le64 groundTracCharge;         // charge for UPS Ground tracking
  Le16 labelHeight;              // lines per shipping label
  Le16 labelStartLine;           // first line printed on a shipping label
  Le64 letterRate26;             // letter rate, Next Day Air zone 26
  Le16 labelType;                // shipping label layout 0 or 1
};
static_assert(sizeof(ShipperSettings) == 298);
static_assert(offsetof(ShipperSettings, pickupRecordNumber) == 0);
static_assert(offsetof(ShipperSettings, codCharge) == 4);
static_assert(offsetof(ShipperSettings, callTagCharge) == 12);
static_assert(offsetof(ShipperSettings, insuranceCharge) == 20);
static_assert(offsetof(ShipperSettings, residentialCharge) == 28);
static_assert(offsetof(ShipperSettings, letterRate22) == 36);
static_assert(offsetof(ShipperSettings, shipperName) == 44);
static_assert(offsetof(ShipperSettings, shipperAddress) == 84);
static_assert(offsetof(ShipperSettings, shipperCityStateZip) == 124);
static_assert(offsetof(ShipperSettings, reserved164) == 164);
static_assert(offsetof(ShipperSettings, defaultReference) == 174);
static_assert(offsetof(ShipperSettings, printerType) == 182);
static_assert(offsetof(ShipperSettings, originZipLow) == 184);
static_assert(offsetof(ShipperSettings, originZipHigh) == 190);
static_assert(offsetof(ShipperSettings, reserved196) == 196);
static_assert(offsetof(ShipperSettings, letterRate87) == 202);
static_assert(offsetof(ShipperSettings, letterRate88) == 210);
static_assert(offsetof(ShipperSettings, letterRate89) == 218);
static_assert(offsetof(ShipperSettings, letterRate12) == 226);
static_assert(offsetof(ShipperSettings, letterRate14) == 234);
static_assert(offsetof(ShipperSettings, letterRate15) == 242);
static_assert(offsetof(ShipperSettings, letterRate16) == 250);
static_assert(offsetof(ShipperSettings, letterRate24) == 258);
static_assert(offsetof(ShipperSettings, letterRate25) == 266);
static_assert(offsetof(ShipperSettings, optionFlags) == 274);
static_assert(offsetof(ShipperSettings, groundTracCharge) == 276);
static_assert(offsetof(ShipperSettings, labelHeight) == 284);
static_assert(offsetof(ShipperSettings, labelStartLine) == 286);
static_assert(offsetof(ShipperSettings, letterRate26) == 288);
static_assert(offsetof(ShipperSettings, labelType) == 296);

// Bits of ShipperSettings::optionFlags (a screen answer "Y" sets the bit).
enum class OptionFlag : int16_t {
  NewCustomers = 1,          // offer to save an unknown consignee as a customer
  ColorMonitor = 2,          // colour rather than monochrome attributes
  PackageIdOnCod = 4,        // package identification on COD tags
  PrintReturn = 8,           // shipper's return address on labels
  PackageIdIsAltNumber = 16, // the reference fills the alternate control number
};

// True when `flag` is set in the settings.
inline bool HasOption(const ShipperSettings& settings, OptionFlag flag) {
  return (settings.optionFlags.get() & static_cast<int16_t>(flag)) != 0;
}
// Sets or clears `flag` in the settings.
inline void SetOption(ShipperSettings& settings, OptionFlag flag, bool on) {
  const int16_t bit = static_cast<int16_t>(flag);
  const int16_t flags = settings.optionFlags.get();
  settings.optionFlags.set(static_cast<int16_t>(on ? (flags | bit) : (flags & ~bit)));
}
// True when the settings ask for colour attributes (the ColorMonitor bit).
inline bool IsColorMonitor(const ShipperSettings& settings) {
  return HasOption(settings, OptionFlag::ColorMonitor);
}

// The UPS shipper number: record 1 of "upsno.dat", pattern "$$ $$$-$$$".
struct ShipperNumber {
  char number[10];
};
static_assert(sizeof(ShipperNumber) == 10);
static_assert(offsetof(ShipperNumber, number) == 0);

// The shipper number used when "upsno.dat" does not exist.
constexpr char kDefaultShipperNumber[] = "XX 123-456";

// Record counts of the zone charts and their tables in memory. Table index
// i - 1 holds record i of the file.
constexpr int kZoneRecordCount = 192;
constexpr int kCanadianZoneRecordCount = 168;
using ZoneTable = std::array<ZoneRecord, kZoneRecordCount>;
using CanadianZoneTable = std::array<CanadianZoneRecord, kCanadianZoneRecordCount>;

}  // namespace shiptab

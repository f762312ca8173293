// The column layouts of the exchanged files and the rows of each record:
// shipment entries (history and log) with their charge total, bills,
// customers, rate charts with the letter rates, and the US and Canadian
// zone charts. The same layout serves export and import, so that a file
// written here reads back into the same records. Export turns a record into
// a row of UTF-8 fields; import reads a checked row back into a record,
// refusing through RowValues what the record cannot hold or the system
// does not accept. Pure conversions over the record layouts; touches no
// file.
#pragma once

#include <string>
#include <vector>

#include "desk/chart_records.h"
#include "desk/customer_record.h"
#include "exchange/import_check.h"
#include "desk/billing_record.h"
#include "desk/shipment_entry.h"

namespace shiptab {

// ---- shipment entries (export only) ----

// REFERENCE ... ALTCONTROL, the column names of the history table, then CHARGE.
const std::vector<std::string>& EntryColumns();
enum EntryColumn : size_t {
  kEntryReference, kEntryName, kEntryCompany, kEntryAddress, kEntryCity, kEntryState, kEntryZip,
  kEntryResidential, kEntryZone, kEntryWeight, kEntryOversize, kEntryValue, kEntryCod,
  kEntryCallTag, kEntryTag, kEntryInsurance, kEntryCost, kEntryInstructions, kEntryPickupRecord,
  kEntryShipDate, kEntryGroundTrac, kEntryAltControl, kEntryCharge, kEntryColumnCount
};
// Every field of the entry (dates YYYY-MM-DD, empty for 0; money with two
// places; yes/no fields Y or N; zone and weight as numbers) and `charge`,
// the total as the main screen shows it.
std::vector<std::string> EntryRow(const ShipmentEntry& entry, Currency charge);

// ---- bills (export only) ----

// pickupRecord, shipDate, amount.
const std::vector<std::string>& BillColumns();
std::vector<std::string> BillRow(const BillingRecord& bill);

// ---- addresses ----

// Why `state` (upper case, trailing blanks gone) is no state of an address,
// or "" when it is one: a US state code the state check accepts, or a
// Canadian province written out in 3 characters or more.
std::string StateProblem(const std::string& state);

// Why `zip` is no ZIP or postal code of an address in `state`, or "" when
// it is one: five digits for a US state (IsUsState), "A9A 9A9" for a
// province.
std::string ZipProblem(const std::string& state, const std::string& zip);

// ---- customers ----

// accountNumber, receiverName, receiverCompany, address, city, state,
// zipCode, phoneNumber, zone, residential.
const std::vector<std::string>& CustomerColumns();
enum CustomerColumn : size_t {
  kAccountColumn, kNameColumn, kCompanyColumn, kAddressColumn, kCityColumn, kStateColumn,
  kZipColumn, kPhoneColumn, kCustomerZoneColumn, kResidentialColumn
};
std::vector<std::string> CustomerRow(const CustomerRecord& customer);

// The values of a customer row, checked as the customer form checks them:
// an account number (15 characters at most); name, company and address of
// 30, city of 18; a state that is a US state code or a Canadian province
// written out (3 to 30 characters); a five-digit ZIP code for a US state or
// a postal code "A9A 9A9" for a province; a phone of 10; a zone that is 0
// (none, also when empty) or a UPS zone; residential Y or N (empty is N).
// Text is upper-cased as the screens store it.
struct CustomerValues {
  std::string account, name, company, address, city, state, zip, phone;
  int16_t zone = 0;
  bool residential = false;
};
CustomerValues ReadCustomerValues(RowValues& row);

// Writes `values` into `customer`, keeping every byte they do not cover
// (reserved fields, other bits of customerFlags). Text fields are written
// blank-padded as the screens write them, except an empty phone number on a
// record whose phone field was never written, which stays zero bytes.
void ApplyCustomerValues(const CustomerValues& values, CustomerRecord& customer);

// ---- rate charts ----

// zone, weight, charge. The weight is 1 to 70, or "LTR" for the zone's
// letter rate.
const std::vector<std::string>& RateColumns();
enum RateColumn : size_t { kRateZoneColumn, kRateWeightColumn, kRateChargeColumn };
constexpr int kLetterWeight = 99;  // a letter's weight, as the entries store it
constexpr char kLetterWeightText[] = "LTR";

// The zones that have rate charts, in the order the rate chart screen steps
// through them: 2..8, 12, 14..16, 22, 24..26, 32..38, 51..54, 87..89.
const std::vector<int>& RateChartZones();

// The field of `settings` that holds the letter rate of `zone`, or nullptr
// for a zone without one.
Le64* LetterRateField(ShipperSettings& settings, int zone);

// The rows of one zone: weights 1 to 70, then the letter rate where the zone
// has one.
std::vector<std::vector<std::string>> RateRows(int zone, const RateRecord& rates,
                                               const ShipperSettings& settings);

// One checked rate row: a zone with a rate chart, a weight 1 to 70 or LTR
// (only for a zone with a letter rate), a charge 0.00 to 999.99. `weight`
// is kLetterWeight for a letter rate.
struct RateValue {
  int zone = 0;
  int weight = 0;
  Currency charge = 0;
};
RateValue ReadRateValue(RowValues& row);

// ---- US zone chart ----

// lowPrefix, highPrefix, groundZone, threeDaySelectZone, secondDayAirZone,
// nextDayAirZone.
const std::vector<std::string>& ZoneColumns();
std::vector<std::string> ZoneRow(const ZoneRecord& row);
// Prefixes 0 to 999 with low <= high; each zone 0 (none) or a zone of its
// service (Ground 2-8, 3 Day Select 32-38, 2nd Day Air 12/14/15/16, Next
// Day Air 22/24/25/26).
ZoneRecord ReadZoneRecord(RowValues& row);

// ---- Canadian zone chart ----

// lowPrefix, highPrefix, zone.
const std::vector<std::string>& CanadianZoneColumns();
std::vector<std::string> CanadianZoneRow(const CanadianZoneRecord& row);
// Prefixes of up to 3 characters, upper-cased, low <= high; zone 0 or a
// Canadian zone (51-54, 87-89). A row with both prefixes empty and zone 0
// is the never-edited row of zero bytes.
CanadianZoneRecord ReadCanadianZoneRecord(RowValues& row);

// True when every byte of the row is zero or it holds only zeros and blanks:
// a row that matches nothing and exports as an empty row.
bool IsEmptyZoneRow(const ZoneRecord& row);
bool IsEmptyCanadianZoneRow(const CanadianZoneRecord& row);

}  // namespace shiptab

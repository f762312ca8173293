// Records as rows and rows as records.
#include "exchange/record_columns.h"

#include <algorithm>
#include <cstdio>

#include "desk/charges.h"
#include "desk/julian_date.h"
#include "desk/state_codes.h"
#include "desk/valid_zones.h"
#include "desk/zone_charts.h"
#include "exchange/cp437_text.h"
#include "exchange/value_formats.h"

namespace shiptab {
namespace {

// A text field as a column: never a live formula in a spreadsheet.
template <size_t N>
std::string Text(const char (&field)[N]) {
  // The array length comes from the field itself, so one template serves text fields of any size.
  // The guard is applied last, to the UTF-8 text that goes into the column.
  return GuardFormula(Cp437TextToUtf8(FieldText(field)));
}

std::string Number(int64_t value) { return std::to_string(value); }

std::string DayText(int32_t day) {
  // Day 0 stands for no date and becomes an empty column, not a calendar date.
  return day == 0 ? std::string() : FormatIsoDate(DateOfJulianDay(day));
}

std::string Prefix(int value) {
  char text[16];
  // Pads to three digits, so prefix 5 is written "005". The buffer has room for any int, sign
  // included.
  std::snprintf(text, sizeof text, "%03d", value);
  return text;
}

bool IsAllDigits(const std::string& text) {
  // Without this an empty text would pass, since the loop would find nothing wrong in it.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Plain ASCII ranges, independent of the locale. Lower case does not pass, so postal codes must be
// upper-cased before they are checked.
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "A9A 9A9", upper case.
bool IsCanadianPostalCode(const std::string& text) {
  // The length is tested first, which keeps the indexes below in range. "K1A 0B1" passes;
  // "K1A0B1", without the space, does not.
  return text.size() == 7 && IsLetter(text[0]) && IsDigit(text[1]) && IsLetter(text[2]) &&
         text[3] == ' ' && IsDigit(text[4]) && IsLetter(text[5]) && IsDigit(text[6]);
}

// True when `a` sorts after `b` as byte strings (the lookup's order).
bool ByteOrderAbove(const std::string& a, const std::string& b) {
  // The arguments are swapped: `a` is above `b` when `b` comes first. Equal texts give false, so a
  // range of one prefix is allowed. The bytes are compared unsigned because CP437 characters above
  // 127 would be negative in a signed char and sort before the letters.
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
           return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
         });
}

template <size_t N>
bool NeverWritten(const char (&field)[N]) {
  // Looks at the raw bytes of the whole field, not at its text: one byte other than zero anywhere,
  // even a blank, means it was written.
  for (char c : field)
    if (c != '\0') return false;
  return true;
}

// Checks one zone of a US chart row against its service.
int16_t ServiceZone(RowValues& row, size_t column, const char* service, int low, int high,
                    std::initializer_list<int> allowed) {
  // 0 means the service is not offered and passes without a check. The list decides what else is
  // allowed, while `low` and `high` only word the message: for 2nd Day Air, 13 lies within 12 to
  // 16 but is refused because it is not listed. A refused zone is returned as 0, so callers must
  // look at the row and not at the value.
  const int64_t zone = row.Number(column, 0, 99);
  if (zone == 0) return 0;
  bool ok = false;
  for (int z : allowed) ok = ok || z == zone;
  if (!ok) {
    row.Refuse(column, std::to_string(zone) + " is not a " + service + " zone (" +
                           std::to_string(low) + " to " + std::to_string(high) + ", or 0 for none)");
    return 0;
  }
  return static_cast<int16_t>(zone);
}

}  // namespace

// ---- shipment entries ----

const std::vector<std::string>& EntryColumns() {
  // EntryRow fills its values by position, so a column added, removed or moved here needs the same
  // change there.
  static const std::vector<std::string> columns = {
      "REFERENCE", "NAME",    "COMPANY", "ADDRESS", "CITY",      "STATE",        "ZIP",
      "RESDEL",    "ZONE",    "LBS",     "OS",      "VALUE",     "COD",          "CALLTAG",
      "TAG",       "INSURANCE", "COST",  "INSTRUCTIONS", "PICKUPRECORD", "SHIPDATE",
      "GROUNDTRAC", "ALTCONTROL", "CHARGE"};
  return columns;
}

// The charge is handed in by the caller and goes last, under CHARGE; the other columns come from
// the entry's own fields.
std::vector<std::string> EntryRow(const ShipmentEntry& e, Currency charge) {
  return {Text(e.REFERENCE),
          Text(e.NAME),
          Text(e.COMPANY),
          Text(e.ADDRESS),
          Text(e.CITY),
          Text(e.STATE),
          Text(e.ZIP),
          FormatFlag(e.RESDEL.get()),
          Number(e.ZONE.get()),
          Number(e.LBS.get()),
          FormatFlag(e.OS.get()),
          FormatMoney(e.VALUE.get()),
          FormatMoney(e.COD.get()),
          FormatFlag(e.CALLTAG.get()),
          FormatMoney(e.TAG.get()),
          FormatMoney(e.INSURANCE.get()),
          FormatMoney(e.COST.get()),
          Text(e.INSTRUCTIONS),
          Number(e.PICKUPRECORD.get()),
          DayText(e.SHIPDATE.get()),
          FormatFlag(e.GROUNDTRAC.get()),
          Text(e.ALTCONTROL),
          FormatMoney(charge)};
}

// ---- bills ----

const std::vector<std::string>& BillColumns() {
  static const std::vector<std::string> columns = {"pickupRecord", "shipDate", "amount"};
  return columns;
}

std::vector<std::string> BillRow(const BillingRecord& bill) {
  return {Number(bill.pickupRecord.get()), DayText(bill.shipDate.get()),
          FormatMoney(bill.amount.get())};
}

// ---- addresses ----

std::string StateProblem(const std::string& state) {
  // An empty answer means no problem. Only a state that IsUsState takes for a US one is looked up
  // as a code; other text that is not empty passes here as a province written out.
  if (state.empty()) return "a state is needed (a US state code, or a Canadian province written out)";
  if (IsUsState(state) && IsStateCode(state) == 0)
    return "\"" + Cp437TextToUtf8(state) + "\" is not a US state code (a Canadian province is written out)";
  return "";
}

std::string ZipProblem(const std::string& state, const std::string& zip) {
  // The state decides which form is asked for. A US state needs exactly five digits, so
  // "12345-6789" is refused; any other state needs the Canadian form.
  if (IsUsState(state) && !(zip.size() == 5 && IsAllDigits(zip)))
    return "\"" + Cp437TextToUtf8(zip) + "\" is not a five-digit ZIP code";
  if (!IsUsState(state) && !IsCanadianPostalCode(zip))
    return "\"" + Cp437TextToUtf8(zip) + "\" is not a Canadian postal code (A9A 9A9)";
  return "";
}

// ---- customers ----

const std::vector<std::string>& CustomerColumns() {
  // The order is shared with CustomerRow, which fills its values by position.
  static const std::vector<std::string> columns = {
      "accountNumber", "receiverName", "receiverCompany", "address", "city",
      "state",         "zipCode",      "phoneNumber",     "zone",    "residential"};
  return columns;
}

std::vector<std::string> CustomerRow(const CustomerRecord& c) {
  return {Text(c.accountNumber), Text(c.receiverName), Text(c.receiverCompany), Text(c.address),
          Text(c.city),          Text(c.state),        Text(c.zipCode),         Text(c.phoneNumber),
          Number(c.zone.get()),  FormatFlag(IsResidentialCustomer(c))};
}

CustomerValues ReadCustomerValues(RowValues& row) {
  // Reading goes on after a refusal, so later columns are still looked at. The result may then be
  // incomplete and is to be used only when the row is still ok.
  CustomerValues v;
  v.account = row.Text(kAccountColumn, 15, TextCase::kUpper);
  // Asked only while the row is ok, so an account text that was itself refused is not also called
  // missing.
  if (row.ok() && v.account.empty()) row.Refuse(kAccountColumn, "an account number is needed");
  v.name = row.Text(kNameColumn, 30, TextCase::kUpper);
  v.company = row.Text(kCompanyColumn, 30, TextCase::kUpper);
  v.address = row.Text(kAddressColumn, 30, TextCase::kUpper);
  v.city = row.Text(kCityColumn, 18, TextCase::kUpper);
  // True only when nothing up to and including the state was refused. The form of the ZIP depends
  // on the state, so without a good state it is not judged below.
  bool stateOk = row.ok();
  v.state = row.Text(kStateColumn, 30, TextCase::kUpper);
  stateOk = stateOk ? row.ok() : false;
  const bool us = IsUsState(v.state);
  if (const std::string problem = StateProblem(v.state); !problem.empty()) {
    row.Refuse(kStateColumn, problem);
    stateOk = false;
  }
  // Taken from the raw column, so that a missing ZIP is told apart from one that row.Text refused.
  const bool zipGiven = !row.Raw(kZipColumn).empty();
  v.zip = row.Text(kZipColumn, 10, TextCase::kUpper);
  if (!zipGiven) {
    row.Refuse(kZipColumn, us ? "a ZIP code is needed" : "a postal code is needed");
  } else if (stateOk && !v.zip.empty()) {
    if (const std::string problem = ZipProblem(v.state, v.zip); !problem.empty())
      row.Refuse(kZipColumn, problem);
  }
  v.phone = row.PhoneNumber(kPhoneColumn, 10);
  // An empty column is not an error: the zone keeps the default of CustomerValues, as the
  // residential flag does below. A written 0 is accepted too, without asking IsValidZone.
  if (!row.Raw(kCustomerZoneColumn).empty()) {
    const int64_t zone = row.Number(kCustomerZoneColumn, 0, 99);
    if (zone != 0 && !IsValidZone(static_cast<int>(zone))) {
      row.Refuse(kCustomerZoneColumn, std::to_string(zone) + " is not a UPS zone");
    } else {
      v.zone = static_cast<int16_t>(zone);
    }
  }
  if (!row.Raw(kResidentialColumn).empty()) v.residential = row.Flag(kResidentialColumn);
  return v;
}

void ApplyCustomerValues(const CustomerValues& v, CustomerRecord& c) {
  SetFieldText(c.accountNumber, v.account);
  SetFieldText(c.receiverName, v.name);
  SetFieldText(c.receiverCompany, v.company);
  SetFieldText(c.address, v.address);
  SetFieldText(c.city, v.city);
  SetFieldText(c.state, v.state);
  SetFieldText(c.zipCode, v.zip);
  // A phone field that was never written stays as it is when the row gives no number. Once the
  // field holds something, an empty value is written too, so a number can be removed.
  if (!v.phone.empty() || !NeverWritten(c.phoneNumber)) SetFieldText(c.phoneNumber, v.phone);
  c.zone = v.zone;
  // Only the residential bit is set or cleared; the other bits keep what the record had.
  const int16_t flags = c.customerFlags.get();
  c.customerFlags = static_cast<int16_t>(v.residential ? (flags | kResidentialCustomer)
                                                       : (flags & ~kResidentialCustomer));
}

// ---- rate charts ----

const std::vector<std::string>& RateColumns() {
  static const std::vector<std::string> columns = {"zone", "weight", "charge"};
  return columns;
}

const std::vector<int>& RateChartZones() {
  static const std::vector<int> zones = {2,  3,  4,  5,  6,  7,  8,  12, 14, 15, 16, 22, 24, 25, 26,
                                         32, 33, 34, 35, 36, 37, 38, 51, 52, 53, 54, 87, 88, 89};
  return zones;
}

// The pointer leads into `s`, so a caller can read or change the rate in place for as long as `s`
// lives. Zones without a field of their own, such as 2 or 51, give nullptr, which must be checked
// before use.
Le64* LetterRateField(ShipperSettings& s, int zone) {
  switch (zone) {
    case 12: return &s.letterRate12;
    case 14: return &s.letterRate14;
    case 15: return &s.letterRate15;
    case 16: return &s.letterRate16;
    case 22: return &s.letterRate22;
    case 24: return &s.letterRate24;
    case 25: return &s.letterRate25;
    case 26: return &s.letterRate26;
    case 87: return &s.letterRate87;
    case 88: return &s.letterRate88;
    case 89: return &s.letterRate89;
    default: return nullptr;
  }
}

std::vector<std::vector<std::string>> RateRows(int zone, const RateRecord& rates,
                                               const ShipperSettings& settings) {
  std::vector<std::vector<std::string>> rows;
  // Weights count from 1 and the array from 0: the charge for weight 1 is rate[0], and the last
  // row is weight kRatesPerRecord.
  for (int w = 1; w <= kRatesPerRecord; ++w)
    rows.push_back({Number(zone), Number(w), FormatMoney(rates.rate[w - 1].get())});
  // The letter rate is kept in the settings, not in the rate record, and follows the weights as
  // one more row with a text in the weight column.
  if (ZoneHasLetterRate(zone))
    rows.push_back({Number(zone), kLetterWeightText, FormatMoney(LetterRate(settings, zone))});
  return rows;
}

RateValue ReadRateValue(RowValues& row) {
  RateValue v;
  const int64_t zone = row.Number(kRateZoneColumn, 0, 99);
  if (row.ok() && !IsValidZone(static_cast<int>(zone))) {
    row.Refuse(kRateZoneColumn, std::to_string(zone) + " is not a UPS zone with a rate chart");
  }
  v.zone = static_cast<int>(zone);
  // A copy is upper-cased before the comparison, so the letter mark is found however it was typed.
  // Anything else is read as a whole weight from 1 to kRatesPerRecord.
  std::string weight(row.Raw(kRateWeightColumn));
  for (char& c : weight)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (weight == kLetterWeightText) {
    v.weight = kLetterWeight;
    // The zone is questioned only while the row is ok; after a refused zone this message would
    // rest on a value that does not count.
    if (row.ok() && !ZoneHasLetterRate(v.zone))
      row.Refuse(kRateWeightColumn, "zone " + std::to_string(v.zone) + " has no letter rate");
  } else {
    v.weight = static_cast<int>(row.Number(kRateWeightColumn, 1, kRatesPerRecord));
  }
  v.charge = row.Money(kRateChargeColumn, 0, 999 * kCurrencyUnit + 9900);
  return v;
}

// ---- US zone chart ----

const std::vector<std::string>& ZoneColumns() {
  static const std::vector<std::string> columns = {
      "lowPrefix", "highPrefix", "groundZone", "threeDaySelectZone", "secondDayAirZone",
      "nextDayAirZone"};
  return columns;
}

// The prefixes are written with three digits, the zones as plain numbers with 0 for none.
std::vector<std::string> ZoneRow(const ZoneRecord& r) {
  return {Prefix(r.lowPrefix.get()),          Prefix(r.highPrefix.get()),
          Number(r.groundZone.get()),         Number(r.threeDaySelectZone.get()),
          Number(r.secondDayAirZone.get()),   Number(r.nextDayAirZone.get())};
}

ZoneRecord ReadZoneRecord(RowValues& row) {
  // Columns are read by position, 0 to 5, in the order of ZoneColumns; a change there must be made
  // here and in ZoneRow as well.
  ZoneRecord r{};
  const int64_t low = row.Number(0, 0, 999);
  const int64_t high = row.Number(1, 0, 999);
  // Equal prefixes are a valid range of one: 100 to 100 passes, 101 to 100 is refused.
  if (row.ok() && low > high)
    row.Refuse(1, "the range " + Prefix(static_cast<int>(low)) + " to " +
                      Prefix(static_cast<int>(high)) + " is empty (low prefix above high prefix)");
  r.lowPrefix = static_cast<int16_t>(low);
  r.highPrefix = static_cast<int16_t>(high);
  r.groundZone = ServiceZone(row, 2, "Ground", 2, 8, {2, 3, 4, 5, 6, 7, 8});
  r.threeDaySelectZone =
      ServiceZone(row, 3, "3 Day Select", 32, 38, {32, 33, 34, 35, 36, 37, 38});
  r.secondDayAirZone = ServiceZone(row, 4, "2nd Day Air", 12, 16, {12, 14, 15, 16});
  r.nextDayAirZone = ServiceZone(row, 5, "Next Day Air", 22, 26, {22, 24, 25, 26});
  return r;
}

bool IsEmptyZoneRow(const ZoneRecord& r) {
  // The zones count as well as the prefixes: 000 to 000 with a Ground zone of 2 is a real row, and
  // only with no zones at all is it empty.
  return r.lowPrefix.get() == 0 && r.highPrefix.get() == 0 && r.groundZone.get() == 0 &&
         r.threeDaySelectZone.get() == 0 && r.secondDayAirZone.get() == 0 &&
         r.nextDayAirZone.get() == 0;
}

// ---- Canadian zone chart ----

const std::vector<std::string>& CanadianZoneColumns() {
  static const std::vector<std::string> columns = {"lowPrefix", "highPrefix", "zone"};
  return columns;
}

std::vector<std::string> CanadianZoneRow(const CanadianZoneRecord& r) {
  return {Text(r.lowPrefix), Text(r.highPrefix), Number(r.zone.get())};
}

CanadianZoneRecord ReadCanadianZoneRecord(RowValues& row) {
  CanadianZoneRecord r{};
  const std::string low = row.Text(0, 3, TextCase::kUpper);
  const std::string high = row.Text(1, 3, TextCase::kUpper);
  const int64_t zone = row.Number(2, 0, 99);
  // Two separate ranges are allowed, so 54 and 87 pass while 55 and 86 are refused.
  if (row.ok() && zone != 0 && !((zone >= 51 && zone <= 54) || (zone >= 87 && zone <= 89)))
    row.Refuse(2, std::to_string(zone) + " is not a Canadian zone (51 to 54, 87 to 89, or 0 for none)");
  // The order is checked only when both prefixes are given; a row with just one of them passes
  // this test.
  if (row.ok() && !low.empty() && !high.empty() && ByteOrderAbove(low, high))
    row.Refuse(1, "the range " + Cp437TextToUtf8(low) + " to " + Cp437TextToUtf8(high) +
                      " is empty (low prefix above high prefix)");
  // Returns before SetFieldText touches the prefixes, so the record stays zero bytes throughout. A
  // row with a zone but no prefixes goes on and is stored.
  if (low.empty() && high.empty() && zone == 0) return r;  // the never-edited row
  SetFieldText(r.lowPrefix, low);
  SetFieldText(r.highPrefix, high);
  r.zone = static_cast<int16_t>(zone);
  return r;
}

bool IsEmptyCanadianZoneRow(const CanadianZoneRecord& r) {
  // Goes by the text of the prefixes, not by their raw bytes, so it does not ask whether the
  // fields were ever written.
  return FieldText(r.lowPrefix).empty() && FieldText(r.highPrefix).empty() && r.zone.get() == 0;
}

}  // namespace shiptab

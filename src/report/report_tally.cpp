// Summing entries into the report's figures.
#include "report/report_tally.h"

#include <algorithm>

#include "desk/charges.h"
#include "platform/cp437.h"
#include "records/field_types.h"

namespace shiptab {
namespace {

// Prices each entry once and adds the result to several running sums: the whole, by service, by
// zone, by company and by day. Add collects; Finish turns the sums into figures on a copy, so it
// leaves the tally as it was and can be called again after more entries. Days and companies stay
// in maps of their own until then, because the bars depend on the period's final ends and the
// ranking on the final sums.
constexpr int kLetterWeight = 99;
constexpr Currency kCent = kCurrencyUnit / 100;

bool IsLetter(const ShipmentEntry& entry) { return entry.LBS.get() == kLetterWeight; }

std::string Utf8Text(const std::string& cp437) {
  std::string text;
  for (char byte : cp437) text += Cp437ToUtf8(static_cast<uint8_t>(byte));
  return text;
}

void AddTotals(PieceTotals& into, const PieceTotals& part) {
  into.packages += part.packages;
  into.letters += part.letters;
  into.charges += part.charges;
}

// Names are compared as stored, before the conversion to UTF-8. Each company occurs once, so no
// two entries tie and the ranking does not depend on the order of the unordered map.
bool HigherCharges(const CompanyTotals& a, const CompanyTotals& b) {
  if (a.totals.charges != b.totals.charges) return a.totals.charges > b.totals.charges;
  if (a.totals.pieces() != b.totals.pieces()) return a.totals.pieces() > b.totals.pieces();
  return a.company < b.company;
}

}  // namespace

ReportService ReportServiceOf(const ShipmentEntry& entry) {
  // Tested before the zone: a letter to a zone of class 9 counts under Letters, not Canada.
  if (IsLetter(entry)) return ReportService::kLetters;
  const int serviceClass = PackageServiceClass(entry.ZONE.get());
  if (serviceClass >= 2 && serviceClass <= 8) return ReportService::kGround;
  switch (serviceClass) {
    case 9: case 13: return ReportService::kCanada;
    case 10: return ReportService::kNextDayAir;
    case 12: return ReportService::kSecondDayAir;
    case 14: return ReportService::kThreeDaySelect;
    default: return ReportService::kOther;
  }
}

const char* ReportServiceName(ReportService service) {
  switch (service) {
    case ReportService::kGround: return "Ground";
    case ReportService::kThreeDaySelect: return "3 Day Select";
    case ReportService::kSecondDayAir: return "2nd Day Air";
    case ReportService::kNextDayAir: return "Next Day Air";
    case ReportService::kLetters: return "Letters";
    case ReportService::kCanada: return "Canada";
    case ReportService::kOther: return "Other zones";
  }
  return "";
}

void AddPiece(PieceTotals& totals, const ShipmentEntry& entry, Currency charge) {
  ++(IsLetter(entry) ? totals.letters : totals.packages);
  totals.charges += charge;
}

Currency ReportFigures::AveragePackageCharge() const {
  if (all.packages == 0) return 0;
  // To the nearest cent, halves away from zero.
  const __int128 whole = static_cast<__int128>(kCent) * all.packages;
  // Both sides are doubled so that half a cent stays a whole number, in 128 bits against overflow.
  // Five cents over 2 packages: (10 + 2) / 4 = 3 cents. Division truncates towards zero, so a
  // negative sum is negated first and gives -3.
  const __int128 twice = static_cast<__int128>(packageCharges) * 2;
  const __int128 cents = twice >= 0 ? (twice + whole) / (2 * whole) : -((-twice + whole) / (2 * whole));
  return static_cast<Currency>(cents) * kCent;
}

// The charges are kept by reference and must outlive the last call of Add.
ReportTally::ReportTally(const DayCharges& charges, std::optional<int32_t> fromDay,
                         std::optional<int32_t> toDay)
    : charges_(charges), fromDay_(fromDay), toDay_(toDay) {
  figures_.shipperName = Utf8Text(FieldText(charges.settings().shipperName));
}

void ReportTally::Add(const ShipmentEntry& entry, int32_t shipDay) {
  const Currency charge = charges_(entry);
  AddPiece(figures_.all, entry, charge);
  if (!IsLetter(entry)) {
    figures_.packageCharges += charge;
    if (entry.RESDEL.get() != 0) ++figures_.residentialPackages;
  }
  if (entry.COD.get() != 0) {
    ++figures_.codPieces;
    figures_.codAmount += entry.COD.get();
  }
  // The service is the index into the array, so the enum's order and kReportServiceCount must
  // change together.
  AddPiece(figures_.byService[static_cast<size_t>(ReportServiceOf(entry))], entry, charge);
  AddPiece(figures_.byZone[entry.ZONE.get()], entry, charge);
  AddPiece(byCompany_[FieldText(entry.COMPANY)], entry, charge);
  if (IsShownDay(shipDay)) {
    AddPiece(byDay_[shipDay], entry, charge);
  } else {
    ++figures_.undatedPieces;
  }
}

ReportFigures ReportTally::Finish() const {
  ReportFigures figures = figures_;
  std::optional<int32_t> first = fromDay_, last = toDay_;
  if (!byDay_.empty()) {
    if (!first) first = byDay_.begin()->first;
    if (!last) last = byDay_.rbegin()->first;
  }
  if (first && !last) last = first;  // nothing dated from the first day asked for on
  if (last && !first) first = last;
  if (first && last && *first <= *last && IsShownDay(*first) && IsShownDay(*last)) {
    figures.period = ReportPeriod{*first, *last};
    figures.span = BarSpanFor(*figures.period);
    for (const BarDays& days : BarsOf(*figures.period, figures.span)) figures.bars.push_back({days, {}});
    for (const auto& [day, totals] : byDay_) {
      // BarIndexOf is asked only for days within the period; the skipped ones still count in the
      // other totals.
      if (day < *first || day > *last) continue;
      AddTotals(figures.bars[BarIndexOf(*figures.period, figures.span, day)].totals, totals);
    }
  }

  std::vector<CompanyTotals> companies;
  companies.reserve(byCompany_.size());
  for (const auto& [name, totals] : byCompany_) companies.push_back({name, totals});
  // The limit keeps the middle iterator of the sort inside the vector when there are fewer than 20
  // companies.
  const size_t top = std::min(kTopCompanies, companies.size());
  std::partial_sort(companies.begin(), companies.begin() + static_cast<long>(top), companies.end(), HigherCharges);
  companies.resize(top);
  // Converted only now, after the ranking, and only for the companies kept.
  for (CompanyTotals& company : companies) company.company = Utf8Text(company.company);
  figures.topCompanies = std::move(companies);
  // Counted from the map, since the list has been cut to the top ones.
  figures.companies = static_cast<int64_t>(byCompany_.size());
  return figures;
}

}  // namespace shiptab

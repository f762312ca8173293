// The figures of the owner's report, summed from shipment entries: pieces
// (packages and letters), charges as the manifest computes them with the
// charts of the day, COD amounts and residential packages, in total, per
// day, week or month of the period, by service, by zone and by company.
// Every figure is a sum over the entries given, so that it equals the same
// sum over `shiptab-data export history` of the same period. Pure
// bookkeeping over the entries and the charges given; touches nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desk/day_charges.h"
#include "desk/shipment_entry.h"
#include "records/field_types.h"
#include "report/report_period.h"

namespace shiptab {

// The services of the report, from the manifest's service classes: Ground
// (classes 2-8), 3 Day Select (14), 2nd Day Air (packages of class 12),
// Next Day Air (10), letters (LBS 99, every zone), Canada (packages of 9
// and 13), and the packages of zones that belong to no service.
enum class ReportService { kGround, kThreeDaySelect, kSecondDayAir, kNextDayAir, kLetters, kCanada, kOther };
constexpr size_t kReportServiceCount = 7;

ReportService ReportServiceOf(const ShipmentEntry& entry);
// "Ground", "3 Day Select", "2nd Day Air", "Next Day Air", "Letters",
// "Canada", "Other zones".
const char* ReportServiceName(ReportService service);

// Pieces and charges of one group of entries.
struct PieceTotals {
  int64_t packages = 0;  // LBS other than 99
  int64_t letters = 0;   // LBS 99
  Currency charges = 0;
  int64_t pieces() const { return packages + letters; }
};

struct BarTotals {
  BarDays days;
  PieceTotals totals;
};

struct CompanyTotals {
  std::string company;  // COMPANY as exported (UTF-8, trailing blanks gone)
  PieceTotals totals;
};

constexpr size_t kTopCompanies = 20;

struct ReportFigures {
  std::string shipperName;            // shipperName of the settings, UTF-8
  std::optional<ReportPeriod> period;  // none when no entry has a shown date and none was asked for
  BarSpan span = BarSpan::kDay;

  PieceTotals all;
  Currency packageCharges = 0;    // charges of the packages alone
  int64_t codPieces = 0;          // entries with a COD amount
  Currency codAmount = 0;         // the COD amounts to collect
  int64_t residentialPackages = 0;  // packages with RESDEL set
  int64_t undatedPieces = 0;      // entries without a shown date: in every total but the bars

  std::vector<BarTotals> bars;                           // the period's bars, in order
  std::array<PieceTotals, kReportServiceCount> byService{};
  std::map<int, PieceTotals> byZone;                     // ZONE as stored
  std::vector<CompanyTotals> topCompanies;               // highest charges first, at most 20
  int64_t companies = 0;                                 // different companies in all

  bool empty() const { return all.pieces() == 0; }
  // The charges of the packages / packages, to the nearest cent; 0 without packages.
  Currency AveragePackageCharge() const;
};

class ReportTally {
 public:
  // Entries priced by `charges`; the period asked for, either end open.
  ReportTally(const DayCharges& charges, std::optional<int32_t> fromDay, std::optional<int32_t> toDay);

  // Adds one entry shipped on `shipDay` (its SHIPDATE, or today for an
  // entry of the open log). The caller has already left out the entries
  // outside the period asked for.
  void Add(const ShipmentEntry& entry, int32_t shipDay);

  // The figures: the period asked for, its open ends closed by the first
  // and last shown date added; its bars; the 20 companies with the highest
  // charges (then most pieces, then by name).
  ReportFigures Finish() const;

 private:
  const DayCharges& charges_;
  std::optional<int32_t> fromDay_, toDay_;
  ReportFigures figures_;
  std::map<int32_t, PieceTotals> byDay_;
  std::unordered_map<std::string, PieceTotals> byCompany_;
};

// Adds one entry of `charge` to `totals`.
void AddPiece(PieceTotals& totals, const ShipmentEntry& entry, Currency charge);

}  // namespace shiptab

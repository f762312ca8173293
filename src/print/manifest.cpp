// The manifest: listing, totals by class, zone and fee, and both summary pages.
#include "print/manifest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "desk/charges.h"
#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "desk/entry_files.h"
#include "desk/shipment_entry.h"
#include "desk_services/printer_channel.h"
#include "desk_services/program_state.h"
#include "desk_services/runtime_errors.h"
#include "platform/failure.h"
#include "records/bulk_records.h"
#include "records/keyword_layer.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

// Prints the manifest of one keyed shipment file and returns its total revenue. Run walks the
// records in reference order; each one is added to the running totals before its detail line is
// printed, because the line shows a charge that the adding works out. The totals are held by
// service class, by zone and by residential or commercial delivery, and only after a listing that
// reached the end of the file does Summarise turn them into the figures of both summary pages. An
// invalid zone or a refused read ends the printout early, without those figures.
constexpr int kManifestWidth = 133;
// A stored weight of 99 marks a letter, so such an entry is never rated or totalled as a 99-pound
// package.
constexpr int kLetterWeight = 99;
// The count takes in detail and subtotal lines but not the header, and is tested after a detail
// line only. The 48th line is thus still printed on the page and then brings the new header.
constexpr int kLinesPerPage = 47;       // a page takes a new header once it holds more
// The subtotal line prints the number 100 as fixed text, so a change here needs the same change in
// Subtotal.
constexpr int kItemsPerSubtotal = 100;
constexpr int kZoneSlots = 100;         // zone totals of zones 0 to 99
constexpr int kLastClass = 14;          // service classes 2 to 14

// The mask of a summary row: pieces, weight, charges, COD count, COD fees,
// AOD count, AOD fees.
constexpr std::string_view kRowMask =
    "#####          #####          ######.##          ##### ######.##          ##### ######.##";
// Zone rows of the second summary page: pieces, weight, charges.
constexpr std::string_view kZoneMask = "#####      #####     ######.##";

std::string Blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The first `count` bytes of a text field, bytes never written shown as blanks.
template <size_t N>
std::string Printable(const char (&field)[N], size_t count = N) {
  // The text is built from a length, not up to a terminator, so the result keeps the full field
  // width and the columns after it stay in place.
  std::string text(field, count < N ? count : N);
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

// --- checked arithmetic: an overflow is a run-time failure -----------------

[[noreturn]] void Overflow() { throw PlatformFailure(FailureKind::ArithmeticOverflow); }

// A 16-bit total plus `amount`.
void Add16(int16_t& total, int amount) {
  // The sum is formed as an int and tested before it is stored, so a refused addition leaves the
  // total as it was: 32760 plus 10 gives 32770, which is above 32767, and the total stays 32760.
  const int sum = total + amount;
  if (sum > INT16_MAX || sum < INT16_MIN) Overflow();
  total = static_cast<int16_t>(sum);
}
// Each partial sum has to fit 16 bits, not just the final one.
int16_t Sum16(std::initializer_list<int> parts) {
  int16_t total = 0;
  for (int part : parts) Add16(total, part);
  return total;
}
void AddMoney(Currency& total, Currency amount) {
  // The builtin stores the wrapped result in the total even when it reports an overflow. After a
  // failure the total is therefore spoilt, which is why AddToTotals works on copies.
  if (__builtin_add_overflow(total, amount, &total)) Overflow();
}
Currency SumMoney(std::initializer_list<Currency> parts) {
  Currency total = 0;
  for (Currency part : parts) AddMoney(total, part);
  return total;
}
Currency Times(int64_t count, Currency amount) {
  Currency product;
  // The product is checked in the same call that forms it, so a wrapped amount is never returned.
  if (__builtin_mul_overflow(count, amount, &product)) Overflow();
  return product;
}

// --- totals ------------------------------------------------------------------

struct ClassTotals {
  // The weights share the 16-bit limit of the counts, so a class can overflow on pounds long
  // before it does on pieces.
  int16_t pieces = 0, weight = 0, cods = 0;
  Currency charges = 0;
};
struct ZoneTotals {
  int16_t pieces = 0, weight = 0;
  Currency charges = 0;
};
// Holds the packages of classes 2 to 8 a second time, divided by kind of delivery. The charges
// include the GroundTrac and residential charges, so both splits together match what the packages
// added to those classes.
struct GroundSplit {
  int16_t count = 0, weight = 0;
  Currency charges = 0;
};

// Plain values throughout, so AddToTotals can copy the whole structure for each entry and drop the
// copy when something fails.
struct ManifestTotals {
  std::array<ClassTotals, kLastClass + 1> byClass{};  // classes 2 to 14
  std::array<ZoneTotals, kZoneSlots> byZone{};
  GroundSplit residential, commercial;
  int16_t extraValueUnits = 0, callTags = 0, groundTracPackages = 0;
};

// One row of the summaries: pieces (or count), weight, charges, and for the
// zone rows of the first page the COD count and its fees.
struct SummaryRow {
  int16_t pieces = 0, weight = 0, cods = 0;
  Currency charges = 0, codFees = 0;
};

// Every figure printed after the listing, worked out before anything of it
// is printed (an overflow then stops nothing half-printed).
struct Summary {
  std::array<SummaryRow, 9> groundRows{};  // classes 2 to 8 at [2..8]
  SummaryRow canada, nextDayPackages, nextDayLetters, secondDayPackages, threeDaySelect;
  SummaryRow all;  // P, W, K, N over classes 2 to 14
  // The class summary.
  SummaryRow groundResidential, groundCommercial, secondDay, nextDay, threeDay, classTotal;
  int16_t feeUnits = 0;  // units + N + call tags
  Currency codFees = 0, valueFees = 0, callTagFees = 0, feeTotal = 0;
  Currency revenue = 0;
  Currency zoneCharges = 0;  // zones 1 to 99
};

bool IsLetter(const ShipmentEntry& e) { return e.LBS.get() == kLetterWeight; }

// Adds one entry to the totals (steps 2 to 7 of an entry). `rates` is the
// rate record of the entry's zone (read for every package of zone 2 or more).
void AddEntry(ManifestTotals& t, const ShipmentEntry& e, Currency totalCharge,
              const ShipperSettings& s, const RateRecord& rates) {
  // The zone picks the zone totals and the service class; the weight only tells letters from
  // packages and is summed as stored.
  const int zone = e.ZONE.get();
  const int pounds = e.LBS.get();
  const bool letter = IsLetter(e);

  Add16(t.extraValueUnits, static_cast<int>(InsuranceUnits(e.VALUE.get())));
  if (e.COD.get() != 0) {
    // A package's COD is counted under the class of its zone, a letter's under class 11. A package
    // zone that maps to no class leaves the COD uncounted.
    const int codClass = letter ? 11 : PackageServiceClass(zone);
    if (codClass != 0) Add16(t.byClass[static_cast<size_t>(codClass)].cods, 1);
  }
  if (e.CALLTAG.get() != 0) Add16(t.callTags, 1);
  if (zone <= 8 && e.GROUNDTRAC.get() != 0) Add16(t.groundTracPackages, 1);

  // Only letters can arrive with a zone below 2, since Run stops at such a package. The range test
  // keeps a negative or three-digit zone from indexing outside the array.
  if (zone >= 0 && zone < kZoneSlots) {
    ZoneTotals& z = t.byZone[static_cast<size_t>(zone)];
    Add16(z.pieces, 1);
    // The 99 that marks a letter fails this test, so it is not summed as pounds.
    if (pounds < 81) Add16(z.weight, pounds);
    AddMoney(z.charges, totalCharge);
  }

  // Letters leave here, before the rate record is touched: for a letter it was not read and may
  // still belong to an earlier package. They add a piece and a charge to their class but no
  // weight.
  if (letter) {
    ClassTotals& c = t.byClass[static_cast<size_t>(LetterServiceClass(zone))];
    Add16(c.pieces, 1);
    AddMoney(c.charges, LetterRate(s, zone));  // 0 in a zone without a letter rate
    return;
  }

  // The price goes by the billed weight, while the weight totals below take the stored pounds.
  const Currency base = RateForWeight(rates, BilledWeight(e));
  const int serviceClass = PackageServiceClass(zone);
  // A zone without a service class has already been counted in the zone totals, but adds nothing
  // to the class totals.
  if (serviceClass == kNoServiceClass) return;
  ClassTotals& c = t.byClass[static_cast<size_t>(serviceClass)];
  Add16(c.pieces, 1);
  Add16(c.weight, pounds);
  AddMoney(c.charges, base);
  // From here on only ground classes are left; the others carry neither the surcharges nor the
  // residential and commercial split.
  if (serviceClass > 8) return;

  const Currency groundTrac = e.GROUNDTRAC.get() != 0 ? s.groundTracCharge.get() : 0;
  AddMoney(c.charges, groundTrac);
  GroundSplit* split = &t.commercial;
  // Builds the same amount that the class receives. With a base of 5.00, GroundTrac 0.50 and
  // residential 1.00, the class gains 6.50 and so does the residential split; the commercial split
  // gains nothing.
  Currency splitCharge = SumMoney({base, groundTrac});
  if (e.RESDEL.get() != 0) {
    AddMoney(c.charges, s.residentialCharge.get());
    split = &t.residential;
    AddMoney(splitCharge, s.residentialCharge.get());
  }
  Add16(split->count, 1);
  Add16(split->weight, pounds);
  AddMoney(split->charges, splitCharge);
}

// The rows of classes `a` and `b` (b 0: none) added together.
SummaryRow ClassRow(const ManifestTotals& t, const ShipperSettings& s, int a, int b = 0) {
  const ClassTotals& x = t.byClass[static_cast<size_t>(a)];
  const ClassTotals none;
  const ClassTotals& y = b != 0 ? t.byClass[static_cast<size_t>(b)] : none;
  SummaryRow row;
  row.pieces = Sum16({x.pieces, y.pieces});
  row.weight = Sum16({x.weight, y.weight});
  row.cods = Sum16({x.cods, y.cods});
  row.charges = SumMoney({x.charges, y.charges});
  row.codFees = Times(row.cods, s.codCharge.get());
  return row;
}

// The COD fields stay 0, as the split keeps no COD count.
SummaryRow SplitRow(const GroundSplit& g) {
  SummaryRow row;
  row.pieces = g.count;
  row.weight = g.weight;
  row.charges = g.charges;
  return row;
}

// Leaves the COD fees of the total untouched. A caller that needs them multiplies the summed count
// by the charge afterwards, as Summarise does for the overall row.
void AddRow(SummaryRow& total, const SummaryRow& part) {
  Add16(total.pieces, part.pieces);
  Add16(total.weight, part.weight);
  Add16(total.cods, part.cods);
  AddMoney(total.charges, part.charges);
}

// Reads the totals without changing them, so it gives the same figures if it has to be run again.
Summary Summarise(const ManifestTotals& t, const ShipperSettings& s) {
  Summary sum;
  for (int c = 2; c <= 8; ++c) sum.groundRows[static_cast<size_t>(c)] = ClassRow(t, s, c);
  // Canada joins classes 9 and 13 on the first page. The class summary places the same two
  // elsewhere: 9 with commercial ground and 13 with second day.
  sum.canada = ClassRow(t, s, 9, 13);
  sum.nextDayPackages = ClassRow(t, s, 10);
  sum.nextDayLetters = ClassRow(t, s, 11);
  sum.secondDayPackages = ClassRow(t, s, 12);
  sum.threeDaySelect = ClassRow(t, s, 14);
  for (int c = 2; c <= kLastClass; ++c) AddRow(sum.all, ClassRow(t, s, c));
  sum.all.codFees = Times(sum.all.cods, s.codCharge.get());

  sum.codFees = sum.all.codFees;
  sum.valueFees = Times(t.extraValueUnits, s.insuranceCharge.get());
  sum.callTagFees = Times(t.callTags, s.callTagCharge.get());
  // The class charges hold no COD, value or call tag fees, so adding the three here counts each of
  // them once.
  sum.revenue = SumMoney({sum.codFees, sum.valueFees, sum.callTagFees, sum.all.charges});
  for (int z = 1; z < kZoneSlots; ++z) AddMoney(sum.zoneCharges, t.byZone[static_cast<size_t>(z)].charges);

  sum.groundResidential = SplitRow(t.residential);
  sum.groundCommercial = SplitRow(t.commercial);
  // Class 9 is not part of the commercial split and has to be added to the row separately.
  AddRow(sum.groundCommercial, ClassRow(t, s, 9));
  sum.secondDay = ClassRow(t, s, 12, 13);
  sum.nextDay = ClassRow(t, s, 10, 11);
  sum.threeDay = ClassRow(t, s, 14);
  sum.classTotal = SplitRow(t.residential);
  // Takes the bare commercial split, not the groundCommercial row. That row already holds class 9,
  // and the loop below would count it a second time.
  AddRow(sum.classTotal, SplitRow(t.commercial));
  for (int c = 9; c <= kLastClass; ++c) AddRow(sum.classTotal, ClassRow(t, s, c));
  // Adds up unlike things on purpose of the fee total: 3 value units, 2 CODs and 1 call tag print
  // as 6 units.
  sum.feeUnits = Sum16({t.extraValueUnits, sum.all.cods, t.callTags});
  sum.feeTotal = SumMoney({sum.codFees, sum.valueFees, sum.callTagFees});
  return sum;
}

// --- printing ----------------------------------------------------------------

class ManifestPrinter {
 public:
  ManifestPrinter(ProgramState& state, const std::string& fileName, const std::string& shipDate,
                  int32_t pickupRecordNumber)
      : state_(state),
        file_(fileName),
        settings_(state_.settings),
        shipDate_(shipDate),
        pickupText_(PickupRecordText(pickupRecordNumber)),
        name_(Printable(settings_.shipperName)),
        address_(Printable(settings_.shipperAddress)),
        city_(Printable(settings_.shipperCityStateZip)),
        number_(Printable(state_.shipperNumber.number)) {}

  Currency Run();

 private:
  // An entry's total charge and the ship charge of its detail line.
  struct EntryCharges {
    // The ship charge is the total less the COD, declared value and call tag fees, which the
    // detail line does not show as shipping.
    Currency total = 0, ship = 0;
  };

  static PrinterChannel& out() { return Printer(); }
  EntryCharges AddToTotals(const ShipmentEntry& e, RateRecord& rates);
  void PrintManifestPageHeader();
  void DetailLine(const ShipmentEntry& e, Currency shipCharge);
  void Subtotal();
  void ShipperLines();
  void SummaryPageOne(const Summary& sum);
  void SummaryPageTwo(const Summary& sum);
  void ClassSummary(const Summary& sum);
  Currency StopForInvalidZone(const ShipmentEntry& e);
  Currency StopIncomplete();

  // The two AOD columns are filled with constant zeros, because no AOD figures are gathered.
  static std::string Row(const SummaryRow& r) {
    return FormatWithMask(kRowMask, r.pieces, r.weight, Money(r.charges), r.cods, Money(r.codFees), 0,
                          Money(0));
  }

  ProgramState& state_;
  std::string file_;  // the keyed file listed
  // Has to stay declared ahead of the name, address and city texts: members are initialised in
  // declaration order, and those texts are read through this reference.
  const ShipperSettings& settings_;
  std::string shipDate_, pickupText_, name_, address_, city_, number_;
  ManifestTotals totals_;
  int page_ = 1;
  int linesOnPage_ = 0;
  int itemsSinceSubtotal_ = 0;
  // Sums the total charges, not the ship charges shown on the lines, since the last subtotal.
  Currency subtotal_ = 0;
};

ManifestPrinter::EntryCharges ManifestPrinter::AddToTotals(const ShipmentEntry& e, RateRecord& rates) {
  // The totals change only once the whole entry has been added, so that a
  // retry after a failure adds it once.
  return HandleRuntimeError(state_, [&] {
    // The caller's record is reused from entry to entry. A letter skips the read and leaves in it
    // whatever the last package put there.
    if (!IsLetter(e)) ReadRateRecord(state_.chartFiles, e.ZONE.get(), rates);
    EntryCharges charges;
    charges.total = ComputeEntryCharges(e, settings_, rates);
    ManifestTotals next = totals_;
    AddEntry(next, e, charges.total, settings_, rates);
    Currency nextSubtotal = subtotal_;
    AddMoney(nextSubtotal, charges.total);

    charges.ship = charges.total;
    if (e.COD.get() != 0) charges.ship -= settings_.codCharge.get();
    // With a total of 12.00, a COD charge of 4.00 and 2 value units at 0.30, the ship charge is
    // 12.00 - 4.00 - 0.60 = 7.40.
    charges.ship -= Times(InsuranceUnits(e.VALUE.get()), settings_.insuranceCharge.get());
    if (e.CALLTAG.get() != 0) charges.ship -= settings_.callTagCharge.get();

    // Nothing that can fail follows, so the totals and the subtotal change together or not at all.
    totals_ = next;
    subtotal_ = nextSubtotal;
    return charges;
  });
}

void ManifestPrinter::PrintManifestPageHeader() {
  out().PrintLine(Blanks(63) + "UPS SHIPPING MANIFEST");
  out().PrintFullLine(name_ + Blanks(68) + "SHIPPER NUMBER " + number_);
  // One blank more than the line above, because "PICKUP RECORD" is one character shorter than
  // "SHIPPER NUMBER"; the city line is spaced by itself.
  out().PrintFullLine(address_ + Blanks(69) + "PICKUP RECORD " + pickupText_);
  out().PrintFullLine(city_ + Blanks(86) + FormatWithMask("PAGE ##", page_));
  out().PrintLine("");
  out().PrintLine("SHIP DATE: " + shipDate_);
  out().PrintLine("");
  out().PrintFullLine(
      "REF         CONSIGNEE                    CONSIGNEE                                         "
      "   ZIP           SHIP    COD     DECLD GOC");
  out().PrintFullLine(
      "NO          NAME                         ADDRESS                        CITY               "
      "ST CODE   ZN WT CHARGE  AMOUNT   VALUE TST");
  out().PrintFullLine(std::string(kManifestWidth, '-'));
  // Resetting the count here ties it to the header, so every new page starts counting at its first
  // detail or subtotal line.
  linesOnPage_ = 0;
}

void ManifestPrinter::DetailLine(const ShipmentEntry& e, Currency shipCharge) {
  std::string zip = Printable(e.ZIP);
  // When nothing but blanks is found, the search returns npos, and adding 1 wraps it to 0.
  const size_t zipLength = zip.find_last_not_of(' ') + 1;  // 0 for an all-blank ZIP
  // A code longer than five characters loses its fourth one, the blank in a Canadian code: "K1A
  // 0B1" becomes "K1A0B1". A five-digit code takes its first six characters, so a blank fills the
  // last column.
  zip = zipLength > 5 ? zip.substr(0, 3) + zip.substr(4, 3) : zip.substr(0, 6);

  std::string line = Printable(e.REFERENCE) + " " + Printable(e.COMPANY, 28) + " " +
                     Printable(e.ADDRESS) + " " + Printable(e.CITY) + " " + Printable(e.STATE, 2) +
                     " " + zip;
  line += FormatWithMask(" ##", e.ZONE);
  // "LTR" is as wide as the weight mask with its leading blank, which keeps the charge in its
  // column.
  line += IsLetter(e) ? std::string("LTR") : FormatWithMask(" ##", e.LBS);
  line += FormatWithMask(" ###.##", Money(shipCharge));
  line += FormatWithMask(" ####.##", Money(e.COD.get()));
  line += FormatWithMask(" ####.##", Money(e.VALUE.get()));
  // The flags follow the order of the last heading columns: GroundTrac, OS, call tag. The first
  // two print blanks when unset so that the next flag does not slide left.
  line += e.GROUNDTRAC.get() != 0 ? " X" : "  ";
  line += e.OS.get() != 0 ? "X" : " ";
  if (e.CALLTAG.get() != 0) line += "X";
  out().PrintFullLine(line);
}

void ManifestPrinter::Subtotal() {
  out().PrintLine(Blanks(80) + "SUB-TOTAL FOR 100 ITEMS" + Blanks(15) +
                  FormatWithMask("#######.##", Money(subtotal_)));
  out().PrintLine("");
  linesOnPage_ += 2;
  subtotal_ = 0;
  itemsSinceSubtotal_ = 0;
}

void ManifestPrinter::ShipperLines() {
  out().PrintLine(name_ + Blanks(67) + "SHIPPER NUMBER " + number_);
  out().PrintLine(address_ + Blanks(68) + "PICKUP RECORD " + pickupText_);
  out().PrintLine(city_);
}

// Printed at the foot of both summary pages. Each text line pairs a service row on the left with a
// fee row on the right; as there are three fee types and five service rows, the last two services
// stand alone.
void ManifestPrinter::ClassSummary(const Summary& sum) {
  const std::string lead = Blanks(11);
  auto counts = [](std::string_view mask, const SummaryRow& r) {
    return FormatWithMask(mask, r.pieces, r.weight, Money(r.charges));
  };
  out().PrintLine(lead + "========== CLASS SUMMARY ==========  ==== EXTRA FEE SUMMARY ====");
  out().PrintLine(lead + "--CLASS--  COUNT    WEIGHT  ZN CHGS  ---TYPE---  UNITS      FEES");
  out().PrintLine(lead + FormatWithMask("GRND RES   #####     #####  ####.##  COD         #####  #####.##",
                                        sum.groundResidential.pieces, sum.groundResidential.weight,
                                        Money(sum.groundResidential.charges), sum.all.cods,
                                        Money(sum.codFees)));
  out().PrintLine(lead + counts("GRND CMRCL #####     #####  ####.##  ", sum.groundCommercial) +
                  FormatWithMask("DECLR VAL   #####  #####.##", totals_.extraValueUnits,
                                 Money(sum.valueFees)));
  out().PrintLine(lead + FormatWithMask("2ND DAY    #####     #####  ####.##  CALL TAGS   #####  #####.##",
                                        sum.secondDay.pieces, sum.secondDay.weight,
                                        Money(sum.secondDay.charges), totals_.callTags,
                                        Money(sum.callTagFees)));
  out().PrintLine(lead + counts("NEXT DAY   #####     #####  ####.##  ", sum.nextDay));
  out().PrintLine(lead + counts("3 DAY      #####     #####  ####.##  ", sum.threeDay));
  out().PrintLine(lead + "           -----    ------  -------              -----  --------");
  out().PrintLine(lead +
                  FormatWithMask("TOTALS     #####     #####  ####.##  TOTALS      #####  #####.##",
                                 sum.classTotal.pieces, sum.classTotal.weight,
                                 Money(sum.classTotal.charges), sum.feeUnits, Money(sum.feeTotal)) +
                  FormatWithMask("   UPS TOTAL REVENUE   #######.##", Money(sum.revenue)));
}

void ManifestPrinter::SummaryPageOne(const Summary& sum) {
  ShipperLines();
  out().PrintLine("");
  out().PrintLine("SHIP DATE: " + shipDate_);
  out().PrintLine("");
  out().PrintLine(Blanks(59) + "SHIPPING RECORD BOOK SUMMARY");
  out().PrintLine("");
  out().PrintLine(Blanks(10) + FormatWithMask("EXTRA VALUE UNITS ### AT .## TOTALS #####.##",
                                              totals_.extraValueUnits,
                                              Money(settings_.insuranceCharge.get()),
                                              Money(sum.valueFees)));
  out().PrintLine("");
  out().PrintLine(Blanks(10) + "ZONE" + Blanks(23) + "PIECES" + Blanks(9) + "WEIGHT" + Blanks(12) +
                  "CHARGES" + Blanks(7) + "NO COD'S   CHARGES" + Blanks(7) + "NO AOD'S   CHARGES");
  for (int c = 2; c <= 8; ++c) {
    // Label and padding come to 27 characters in every row of this table (1 + 26 here, 6 + 21 for
    // Canada), so the figures start in one column. A new row has to keep that sum.
    out().PrintLine(Blanks(11) + std::to_string(c) + Blanks(26) +
                    Row(sum.groundRows[static_cast<size_t>(c)]));
  }
  out().PrintLine(Blanks(11) + "CANADA" + Blanks(21) + Row(sum.canada));
  out().PrintLine(Blanks(11) + "NEXT DAY AIR PKGS" + Blanks(10) + Row(sum.nextDayPackages));
  out().PrintLine(Blanks(11) + "NEXT DAY AIR LTRS" + Blanks(10) + Row(sum.nextDayLetters));
  out().PrintLine(Blanks(11) + "2ND DAY AIR PKGS" + Blanks(11) + Row(sum.secondDayPackages));
  out().PrintLine(Blanks(11) + "3DAY SELECT PKGS" + Blanks(11) + Row(sum.threeDaySelect));
  out().PrintLine("");
  out().PrintLine(Blanks(11) + "TOTALS" + Blanks(21) + Row(sum.all));
  out().PrintLine("");
  out().PrintLine(Blanks(11) + FormatWithMask("NUMBER OF CALL TAGS ### AT ###.## TOTALS ####.##",
                                              totals_.callTags, Money(settings_.callTagCharge.get()),
                                              Money(sum.callTagFees)));
  out().PrintLine("");
  // This is the revenue with all fees, so it exceeds the charges in the totals row above by the
  // COD, value and call tag fees.
  out().PrintLine(Blanks(11) + FormatWithMask("TOTAL CHARGES ######.##", Money(sum.revenue)));
  out().PrintLine("");
  ClassSummary(sum);
  out().FormFeed();
}

// Ends without a form feed, unlike the first page; Run sends it after it has set the printer back
// to normal mode.
void ManifestPrinter::SummaryPageTwo(const Summary& sum) {
  out().PrintLine(Blanks(59) + "UPS SHIPPING MANIFEST SUMMARY");
  out().PrintLine("");
  ShipperLines();
  out().PrintLine("");
  out().PrintLine("SHIP DATE: " + shipDate_);
  out().PrintLine("");
  out().PrintLine("TYPE SERVICE:");
  out().PrintLine("");
  out().PrintLine(Blanks(10) + "ZONE" + Blanks(13) + "PIECES" + Blanks(5) + "WEIGHT" + Blanks(7) +
                  "CHARGES");
  for (int z = 2; z <= 8; ++z) {
    const ZoneTotals& k = totals_.byZone[static_cast<size_t>(z)];
    out().PrintLine(Blanks(11) + std::to_string(z) + Blanks(16) +
                    FormatWithMask(kZoneMask, k.pieces, k.weight, Money(k.charges)));
  }
  for (int z = 10; z < kZoneSlots; ++z) {
    const ZoneTotals& k = totals_.byZone[static_cast<size_t>(z)];
    // A zone is left out only when it has no pieces, no weight and no charges. One that had just a
    // letter has weight 0 but 1 piece, and is printed.
    if (k.pieces == 0 && k.weight == 0 && k.charges <= 0) continue;
    // Two digits of zone take one blank less than the single-digit rows above: 2 + 15 equals 1 +
    // 16.
    out().PrintLine(Blanks(11) + FormatWithMask("##", z) + Blanks(15) +
                    FormatWithMask(kZoneMask, k.pieces, k.weight, Money(k.charges)));
  }
  // The mask goes on with a field that gets no value: its lead blanks stay.
  out().PrintLine(Blanks(11) + "TOTALS" + Blanks(11) +
                  FormatWithMask(std::string(kZoneMask) + "          ##### ######.##", sum.all.pieces,
                                 sum.all.weight, Money(sum.zoneCharges)));
  out().PrintLine("");
  out().PrintLine(Blanks(23) +
                  FormatWithMask("NUMBER OF GROUNDTRAC PACKAGES #####", totals_.groundTracPackages));
  out().PrintLine("");
  out().PrintLine(Blanks(23) + FormatWithMask("NUMBER OF COD'S               #####" + Blanks(25) +
                                                  "COD CHARGES     ######.##",
                                              sum.all.cods, Money(sum.codFees)));
  out().PrintLine("");
  out().PrintLine(Blanks(75) + FormatWithMask("   UPS TOTAL REVENUE   #######.##", Money(sum.revenue)));
  out().PrintLine("");
  ClassSummary(sum);
}

// The current entry still holds the refused package, which is how its reference gets into the box.
// The lines already printed are left as they are.
Currency ManifestPrinter::StopForInvalidZone(const ShipmentEntry& e) {
  ShowWarningBox(state_, {"", "", "Reference #" + Printable(e.REFERENCE) + " contains an INVALID ZONE.",
                  "The invalid zone must be corrected before a valid pickup record",
                  "can be generated.  Printing has been terminated!"},
                 4);
  SetPrinterMode(settings_.printerType.get(), kModeNormal);
  out().FormFeed();
  return kManifestStopped;
}

// The listing ended at a read the record manager refused: the printout says
// that it is incomplete instead of showing totals it does not have.
// RecordManagerStatus keeps the status of that read for the caller.
Currency ManifestPrinter::StopIncomplete() {
  // Saved before the printing and put back after it, so that nothing the printer calls do can
  // alter the status the caller sees.
  const int16_t status = RecordManagerStatus;
  out().PrintLine("");
  out().PrintLine(std::string(kManifestIncompleteLine) + " (record manager status " +
                  std::to_string(status) + ")");
  SetPrinterMode(settings_.printerType.get(), kModeNormal);
  out().FormFeed();
  RecordManagerStatus = status;
  // An empty manifest can return 0 as well, so a caller tells the two apart by
  // RecordManagerStatus.
  return 0;
}

Currency ManifestPrinter::Run() {
  out().SetWidth(kManifestWidth);
  SetPrinterMode(settings_.printerType.get(), kModeCompressed);
  PrintManifestPageHeader();

  // A reference, so each record read replaces the current entry of the program and the last one
  // stays there after the run.
  ShipmentEntry& entry = state_.currentEntry;
  RateRecord rates{};
  std::string key(11, ' ');
  bool invalidZone = false;
  ForEachRecord(file_, kReferenceKey, rm_bulk::kFirst, key, kShipmentEntrySize,
                [&](std::string_view record, std::string_view) {
                  // The smaller of both sizes is copied, so a longer record cannot write past the
                  // entry.
                  std::memcpy(&entry, record.data(), std::min(record.size(), sizeof entry));
                  // Tested before anything is added or looked up, so the refused package reaches
                  // neither the totals nor the rate file.
                  if (!IsLetter(entry) && entry.ZONE.get() < 2) {
                    invalidZone = true;
                    return false;
                  }
                  const EntryCharges charges = AddToTotals(entry, rates);
                  DetailLine(entry, charges.ship);
                  ++itemsSinceSubtotal_;
                  ++linesOnPage_;
                  // The page turns as soon as it is full, without looking whether another record
                  // follows. After exactly 48 items the revenue line therefore stands alone under
                  // a fresh header.
                  if (linesOnPage_ > kLinesPerPage) {
                    ++page_;
                    out().FormFeed();
                    PrintManifestPageHeader();
                  }
                  // Only full hundreds get a subtotal; the items after the last one appear in the
                  // final revenue alone.
                  if (itemsSinceSubtotal_ == kItemsPerSubtotal) Subtotal();
                  return true;
                });
  // The flag is looked at before the status, because a stop for a zone is not a failed read and
  // has its own ending and result.
  if (invalidZone) return StopForInvalidZone(entry);
  if (RecordManagerStatus != rm_status::kEndOfFile) return StopIncomplete();

  // All figures are ready before the first of them is printed, and an overflow among them goes to
  // the run-time error handler.
  const Summary sum = HandleRuntimeError(state_, [&] { return Summarise(totals_, settings_); });
  out().PrintLine(Blanks(92) + "UPS TOTAL REVENUE" + Blanks(10) +
                  FormatWithMask("#######.##", Money(sum.revenue)));
  out().FormFeed();
  SummaryPageOne(sum);
  SummaryPageTwo(sum);
  SetPrinterMode(settings_.printerType.get(), kModeNormal);
  out().FormFeed();
  return sum.revenue;
}

}  // namespace

std::string PickupRecordText(int32_t number) {
  // Widened to 64 bits before the sign is turned, as the lowest 32-bit number has no positive
  // counterpart in 32 bits.
  const std::string digits = std::to_string(number < 0 ? -static_cast<int64_t>(number) : number);
  const std::string s = (number < 0 ? "-" : " ") + digits;
  const std::string trimmed = s.substr(s.find_first_not_of(' '));
  // The bounds test matters because substr throws when it starts beyond the end; a short number
  // gives an empty middle piece instead.
  auto mid = [&](size_t from, size_t count) {  // 1-based, cut at the end of s
    return from - 1 < s.size() ? s.substr(from - 1, count) : std::string();
  };
  const std::string last = s.size() >= 2 ? s.substr(s.size() - 2) : s;
  // The pieces are cut independently and may overlap or take in the sign: 1234 gives "123 4 34",
  // and -12345678 gives "-12 456 78".
  return trimmed.substr(0, 3) + " " + mid(5, 3) + " " + last;
}

Currency PrintManifest(ProgramState& state, const std::string& fileName,
                       const std::string& shipDateText, int32_t pickupRecordNumber) {
  // One copy is one printout, kept as a pickup record where copies are kept.
  Printout printout("Manifest " + PickupRecordText(pickupRecordNumber), true);
  ManifestPrinter printer(state, fileName, shipDateText, pickupRecordNumber);
  const Currency revenue = printer.Run();
  // Reached after a stopped or incomplete listing too, since Run returns normally in those cases,
  // so their printouts are ended in the same way.
  printout.End();
  return revenue;
}

}  // namespace shiptab

// The printed rate charts.
#include "charts/rate_chart_printout.h"

#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk/field_text.h"
#include "desk/mask_format.h"
#include "desk_services/printer_channel.h"
#include "desk_services/runtime_errors.h"
#include "ui/input.h"
#include "ui/window_record.h"

namespace shiptab {
namespace {

// Prints four rate charts one after another through the shared printer channel. Each section first
// loads the rate records of its zones, then defines a heading and a weight-line function; it
// prints the heading itself and hands both functions to PrintWeightLines, which walks the weights
// and calls the heading again at the page break. Charges flow from SectionRates through Charges,
// which adds any surcharge with SumOf, into FormatWithMask, which lays out the line. The sections
// set no width or pitch themselves, so PrintRateCharts must do that before the first of them and
// restore the pitch after the last.
constexpr int kHeadingAgainAfter = 45;

// n must not be negative: the cast to size_t would turn -1 into a huge length and std::string
// would throw.
std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Dashes(int n) { return std::string(static_cast<size_t>(n), '-'); }

// The rate records of the zones one section needs, read from the file.
class SectionRates {
 public:
  // Reads every listed zone before the section prints, so no weight line waits on the file. Each
  // read has its own handler call, so a retry repeats one zone and not the whole list.
  SectionRates(ProgramState& state, std::initializer_list<int> zones) {
    for (int zone : zones) {
      RateRecord& record = records_[zone];
      HandleRuntimeError(state, [&] { ReadRateRecord(state.chartFiles, zone, record); });
    }
  }
  // The zone must be one given to the constructor; at() throws std::out_of_range for any other.
  Currency Rate(int zone, int weight) const { return RateForWeight(records_.at(zone), weight); }

 private:
  std::map<int, RateRecord> records_;
};

// rate + extra, held to the 64-bit range so that a damaged rate file prints
// an overflowing figure instead of wrapping around.
Currency SumOf(Currency rate, Currency extra) {
  // Signed 64-bit overflow is undefined, so the sum is formed in 128 bits, where two 64-bit values
  // always fit. The highest Currency plus 1 thus returns the highest Currency.
  const __int128 sum = static_cast<__int128>(rate) + extra;
  if (sum > std::numeric_limits<Currency>::max()) return std::numeric_limits<Currency>::max();
  if (sum < std::numeric_limits<Currency>::min()) return std::numeric_limits<Currency>::min();
  return static_cast<Currency>(sum);
}

// The charges of `zones` for `weight`, each plus `extra`.
std::vector<MaskValue> Charges(const SectionRates& rates, std::initializer_list<int> zones,
                               int weight, Currency extra = 0) {
  // The values keep the order of `zones`, and that order decides the column a charge lands in. A
  // change to a zone list therefore needs the matching change in the mask and the heading.
  std::vector<MaskValue> values;
  for (int zone : zones) values.push_back(Money(SumOf(rates.Rate(zone, weight), extra)));
  return values;
}

// The weight goes in front because the masks of the weight lines open with a "##" slot for it:
// seven charges become eight values.
std::vector<MaskValue> WeightAnd(int weight, std::vector<MaskValue> charges) {
  charges.insert(charges.begin(), MaskValue(weight));
  return charges;
}

// One section: `heading` at the start and again after a form feed following
// weight 45, then `weightLine(w)` for w = 1..70 until an Escape waits.
template <typename Heading, typename WeightLine>
void PrintWeightLines(const Heading& heading, const WeightLine& weightLine) {
  PrinterChannel& printer = Printer();
  for (int weight = 1; weight <= kRatesPerRecord; ++weight) {
    printer.PrintLine(weightLine(weight));
    // Tested after the line is printed, so the current weight is never lost. An Escape at weight
    // 45 also skips the form feed and the second heading.
    if (EscapeKeyWaiting()) return;
    // Weights 1 to 45 stand under the first heading, 46 to 70 under the second.
    if (weight == kHeadingAgainAfter) {
      printer.FormFeed();
      heading();
    }
  }
}

void PrintLines(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) Printer().PrintLine(line);
}

std::string TitleLine(ProgramState& state, int indent, const char* title) {
  return Spaces(indent) + title + ShownText(state.settings.shipperName) + " SHIPPER NUMBER " +
         ShownText(state.shipperNumber.number);
}

void PrintAdditionalServiceCharges(const ShipperSettings& settings) {
  // The empty first string prints a blank line between the last weight line and this block.
  PrintLines({"", "ADDITIONAL SERVICE CHARGES",
              FormatWithMask("COD CHARGE           ######.##", Money(settings.codCharge.get())),
              FormatWithMask("CALL TAG CHARGE      ######.##", Money(settings.callTagCharge.get())),
              FormatWithMask("INSURANCE CHARGE     ######.##",
                             Money(settings.insuranceCharge.get()))});
}

const char kGroundWeights[] = "WT   2     3     4     5     6     7     8";
// Has no "WT" because the residential columns share the weight at the left of the line.
const char kGroundZonesAgain[] = "  2     3     4     5     6     7     8";

void PrintGroundSection(ProgramState& state) {
  const ShipperSettings& settings = state.settings;
  // Zones 2 to 8 serve both the commercial and the residential columns: a residential charge is
  // the same rate plus a flat amount from the settings. Any zone used in the lines below must be
  // listed here.
  const SectionRates rates(state, {2, 3, 4, 5, 6, 7, 8, 32, 33, 34, 35, 36, 37, 38});
  const auto heading = [&] {
    PrintLines({TitleLine(state, 25, "UPS RATE CHART FOR "), "",
                Spaces(35) + "UPS Ground Service", Dashes(86) + " " + Dashes(45),
                Spaces(12) + "Commercial Deliveries" + Spaces(22) + "Residential Deliveries" +
                    Spaces(23) + "UPS 3 Day Select",
                Dashes(44) + " " + Dashes(41) + " " + Dashes(26) + Dashes(19),
                kGroundWeights + Spaces(3) + kGroundZonesAgain + Spaces(3) +
                    "   32    33    34    35" + " " + "   36    37    38"});
  };
  heading();
  const Currency residential = settings.residentialCharge.get();
  PrintWeightLines(heading, [&](int w) {
    // Four formatted pieces form one line: 44 + 1 + 41 + 1 + 24 + 1 + 17 = 129 columns while no
    // figure outgrows its slot, within the width of 133 set by PrintRateCharts.
    return FormatWithMask("## ##.## ##.## ##.## ##.## ##.## ##.## ##.##",
                          WeightAnd(w, Charges(rates, {2, 3, 4, 5, 6, 7, 8}, w))) +
           " " +
           FormatWithMask("##.## ##.## ##.## ##.## ##.## ##.## ##.##",
                          Charges(rates, {2, 3, 4, 5, 6, 7, 8}, w, residential)) +
           " " + FormatWithMask(" ##.## ##.## ##.## ##.##", Charges(rates, {32, 33, 34, 35}, w)) +
           " " + FormatWithMask("##.## ##.## ##.##", Charges(rates, {36, 37, 38}, w));
  });
  PrintAdditionalServiceCharges(settings);
  Printer().FormFeed();
}

void PrintGroundTracSection(ProgramState& state) {
  const ShipperSettings& settings = state.settings;
  const SectionRates rates(state, {2, 3, 4, 5, 6, 7, 8});
  const auto heading = [&] {
    PrintLines({TitleLine(state, 19, "UPS GROUNDTRAC RATE CHART FOR "), "", Dashes(86),
                Spaces(12) + "Commercial Deliveries" + Spaces(22) + "Residential Deliveries",
                Dashes(44) + " " + Dashes(41),
                kGroundWeights + Spaces(3) + kGroundZonesAgain});
  };
  heading();
  // GroundTrac uses the ground records of zones 2 to 8 and adds its charge to each rate; the
  // residential columns add both charges. A rate of 10.00 with charges of 1.00 and 2.00
  // residential prints as 11.00 and 13.00.
  const Currency groundTrac = settings.groundTracCharge.get();
  const Currency residential = settings.residentialCharge.get();
  PrintWeightLines(heading, [&](int w) {
    return FormatWithMask("## ##.## ##.## ##.## ##.## ##.## ##.## ##.##",
                          WeightAnd(w, Charges(rates, {2, 3, 4, 5, 6, 7, 8}, w, groundTrac))) +
           " " +
           FormatWithMask("##.## ##.## ##.## ##.## ##.## ##.## ##.##",
                          Charges(rates, {2, 3, 4, 5, 6, 7, 8}, w, SumOf(residential, groundTrac)));
  });
  PrintLines({""});
  Printer().FormFeed();
}

void PrintAirSection(ProgramState& state) {
  const ShipperSettings& s = state.settings;
  const SectionRates rates(state, {12, 14, 15, 16, 22, 24, 25, 26});
  const auto heading = [&] {
    PrintLines({TitleLine(state, 25, "UPS RATE CHART FOR "), "", Spaces(30) + "UPS Air Service",
                Dashes(86), Spaces(8) + "UPS 2nd Day Air" + Spaces(15) + "UPS Next Day Air",
                Dashes(30) + Spaces(2) + Dashes(27) + " " + Dashes(25),
                std::string("WT    12     14     15     16") + Spaces(2) +
                    "    22     24     25     26"});
  };
  heading();
  // The letter rates come from the settings, not the rate file, and are printed once, not after
  // the second heading. "LTR" fills the three columns that "## " takes in the weight lines, which
  // keeps the figures aligned.
  PrintLines({"LTR" +
              FormatWithMask("###.## ###.## ###.## ###.##", Money(s.letterRate12.get()),
                             Money(s.letterRate14.get()), Money(s.letterRate15.get()),
                             Money(s.letterRate16.get())) +
              FormatWithMask("  ###.## ###.## ###.## ###.##", Money(s.letterRate22.get()),
                             Money(s.letterRate24.get()), Money(s.letterRate25.get()),
                             Money(s.letterRate26.get()))});
  PrintWeightLines(heading, [&](int w) {
    return FormatWithMask("## ###.## ###.## ###.## ###.##  ###.## ###.## ###.## ###.##",
                          WeightAnd(w, Charges(rates, {12, 14, 15, 16, 22, 24, 25, 26}, w)));
  });
  PrintAdditionalServiceCharges(s);
  Printer().FormFeed();
}

// Ends without a form feed, unlike the other three sections; the one at the end of PrintRateCharts
// ejects this page.
void PrintCanadaSection(ProgramState& state) {
  const ShipperSettings& s = state.settings;
  const SectionRates rates(state, {51, 52, 53, 54, 87, 88, 89});
  const auto heading = [&] {
    PrintLines({TitleLine(state, 23, "UPS CANADA RATE CHART FOR "), "",
                Spaces(4) + "UPS Ground Service" + Spaces(16) + "UPS Air Service",
                Dashes(30) + Spaces(6) + Dashes(23) + " " + Dashes(72),
                "WT    51     52     53     54          87     88     89"});
  };
  heading();
  PrintLines({FormatWithMask("LTR                                 ###.## ###.## ###.## ###.##",
                             Money(s.letterRate87.get()), Money(s.letterRate88.get()),
                             Money(s.letterRate89.get()))});
  PrintWeightLines(heading, [&](int w) {
    return FormatWithMask("## ###.## ###.## ###.## ###.##      ###.## ###.## ###.## ###.##",
                          WeightAnd(w, Charges(rates, {51, 52, 53, 54, 87, 88, 89}, w)));
  });
}

}  // namespace

void PrintRateCharts(ProgramState& state) {
  // Read once, so that the return to normal pitch uses the same printer type as the switch to
  // compressed.
  const int printerType = state.settings.printerType.get();
  Printout printout("Rate charts");
  Printer().SetWidth(133);
  SetPrinterMode(printerType, kModeCompressed);
  PrintGroundSection(state);
  PrintGroundTracSection(state);
  PrintAirSection(state);
  PrintCanadaSection(state);
  SetPrinterMode(printerType, kModeNormal);
  Printer().FormFeed();
  printout.End();
}

}  // namespace shiptab

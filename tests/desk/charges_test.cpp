// The charge computation: insurance units, billed weight, letters, the
// residential surcharge, the extras, the entries without a rate, and the
// rate record read from "upsrates.dat" by zone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/chart_files.h"
#include "desk_services/program_state.h"
#include "desk_services/state_charges.h"
#include "platform/failure.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

// Adding half a unit before the truncating cast rounds to the nearest unit, and negative amounts
// take the half the other way. The cases below treat 100 units as one cent, so 8.14 becomes 81400
// even if the binary product lands just under it.
constexpr Currency Dollars(double amount) {
  return static_cast<Currency>(amount * kCurrencyUnit + (amount < 0 ? -0.5 : 0.5));
}

// Each letter rate carries its own zone number in the cents, such as 8.14 for zone 14 and 7.87 for
// zone 87, so a rate taken from the wrong zone changes the total. The five other charges all
// differ too, which shows which extra was added or left out.
ShipperSettings FixtureSettings() {
  ShipperSettings s{};
  s.residentialCharge = Dollars(1.10);
  s.groundTracCharge = Dollars(0.50);
  s.insuranceCharge = Dollars(0.35);
  s.codCharge = Dollars(4.00);
  s.callTagCharge = Dollars(3.00);
  s.letterRate12 = Dollars(8.12);
  s.letterRate14 = Dollars(8.14);
  s.letterRate15 = Dollars(8.15);
  s.letterRate16 = Dollars(8.16);
  s.letterRate22 = Dollars(9.22);
  s.letterRate24 = Dollars(9.24);
  s.letterRate25 = Dollars(9.25);
  s.letterRate26 = Dollars(9.26);
  s.letterRate87 = Dollars(7.87);
  s.letterRate88 = Dollars(7.88);
  s.letterRate89 = Dollars(7.89);
  return s;
}

// Rate for i pounds: 10 dollars plus i dollars plus zone cents.
RateRecord FixtureRates(int zone) {
  RateRecord r{};
  // The slot for i pounds is i - 1. At 100 units to the cent, zone * 100 adds the zone number as
  // cents: 25 pounds in zone 5 is 35.05 dollars.
  for (int i = 1; i <= 70; ++i) r.rate[i - 1] = Dollars(10 + i) + zone * 100;
  return r;
}
// Expected freight by the same formula as FixtureRates, but without its limit of 70 pounds, so
// cases above that weight must expect a literal 0.
Currency Rate(int zone, int pounds) { return Dollars(10 + pounds) + zone * 100; }

// The defaults let a case name just the fields that matter to it. Designated initializers must
// follow the declaration order here, and value and cod are in currency units, not dollars.
struct EntrySpec {
  int zone = 0, lbs = 0;
  bool os = false, resdel = false, groundTrac = false, callTag = false;
  Currency value = 0, cod = 0;
};

ShipmentEntry MakeEntry(const EntrySpec& spec) {
  ShipmentEntry e = BlankEntry();
  SetFieldText(e.REFERENCE, "1");
  e.ZONE = static_cast<int16_t>(spec.zone);
  e.LBS = static_cast<int16_t>(spec.lbs);
  e.OS = spec.os ? 1 : 0;
  e.RESDEL = spec.resdel ? 1 : 0;
  e.GROUNDTRAC = spec.groundTrac ? 1 : 0;
  e.CALLTAG = spec.callTag ? 1 : 0;
  e.VALUE = spec.value;
  e.COD = spec.cod;
  return e;
}

TEST(InsuranceUnitsTest, WholePartOfValuePlus99Over100Minus1) {
  struct Case { double value; int64_t units; };
  // 100.50 gives 199.50 / 100, whole part 1, less 1 is 0 units; 101.00 gives 200 / 100, less 1 is
  // 1. For 0 and -50 the formula alone would reach -1, so these two cases pin the floor at zero.
  for (const Case& c : std::vector<Case>{{0, 0}, {100.00, 0}, {100.50, 0}, {101.00, 1},
                                         {150.00, 1}, {200.00, 1}, {200.50, 1}, {201.00, 2},
                                         {250.00, 2}, {1000.00, 9}, {9999.99, 99}, {-50, 0}}) {
    EXPECT_EQ(InsuranceUnits(Dollars(c.value)), c.units) << "value " << c.value;
  }
}

TEST(ComputeEntryChargesTest, TotalsOfTheEdgeCases) {
  const ShipperSettings s = FixtureSettings();
  struct Case {
    const char* name;
    EntrySpec entry;
    Currency expected;
  };
  // A weight of 99 marks a letter, priced by zone from the settings instead of the rate record.
  // Where no rate applies the whole total is 0, even with a COD or call tag on the entry. An
  // oversize package is billed for at least 25 pounds, but a weight of 0 is not raised to that
  // minimum.
  const std::vector<Case> cases{
      {"plain 5 lb zone 2", {.zone = 2, .lbs = 5}, Rate(2, 5)},
      {"10 lb oversize zone 5 pays 25 lb", {.zone = 5, .lbs = 10, .os = true}, Rate(5, 25)},
      {"24 lb oversize pays 25 lb", {.zone = 5, .lbs = 24, .os = true}, Rate(5, 25)},
      {"30 lb oversize pays 30 lb", {.zone = 5, .lbs = 30, .os = true}, Rate(5, 30)},
      {"residential 5 lb zone 2", {.zone = 2, .lbs = 5, .resdel = true},
       Rate(2, 5) + Dollars(1.10)},
      {"residential 5 lb zone 12: no surcharge", {.zone = 12, .lbs = 5, .resdel = true},
       Rate(12, 5)},
      {"residential letter zone 22", {.zone = 22, .lbs = 99, .resdel = true}, Dollars(9.22)},
      {"residential letter zone 22 with COD and call tag",
       {.zone = 22, .lbs = 99, .resdel = true, .callTag = true, .cod = Dollars(12)},
       Dollars(9.22) + Dollars(4.00) + Dollars(3.00)},
      {"letter zone 89", {.zone = 89, .lbs = 99}, Dollars(7.89)},
      {"letter zone 14", {.zone = 14, .lbs = 99}, Dollars(8.14)},
      {"letter zone 5: no rate, extras dropped", {.zone = 5, .lbs = 99, .cod = Dollars(1)}, 0},
      {"letter zone 23: no rate", {.zone = 23, .lbs = 99}, 0},
      {"letter zone 1 is still a letter", {.zone = 1, .lbs = 99}, 0},
      {"COD of 0.01 pays the COD charge", {.zone = 3, .lbs = 2, .cod = 100},
       Rate(3, 2) + Dollars(4.00)},
      {"value 100.00: no insurance", {.zone = 3, .lbs = 2, .value = Dollars(100)}, Rate(3, 2)},
      {"value 200.50: one unit", {.zone = 3, .lbs = 2, .value = Dollars(200.50)},
       Rate(3, 2) + Dollars(0.35)},
      {"value 1000: nine units", {.zone = 3, .lbs = 2, .value = Dollars(1000)},
       Rate(3, 2) + 9 * Dollars(0.35)},
      {"every extra on a ground package",
       {.zone = 4, .lbs = 70, .resdel = true, .groundTrac = true, .callTag = true,
        .value = Dollars(201), .cod = Dollars(50)},
       Rate(4, 70) + Dollars(1.10) + Dollars(0.50) + 2 * Dollars(0.35) + Dollars(4.00) +
           Dollars(3.00)},
      {"ground track on an air package", {.zone = 22, .lbs = 1, .groundTrac = true},
       Rate(22, 1) + Dollars(0.50)},
      {"zone 1 package: 0, extras dropped", {.zone = 1, .lbs = 5, .cod = Dollars(1)}, 0},
      {"zone 0 package", {.zone = 0, .lbs = 5}, 0},
      {"weight 0", {.zone = 2, .lbs = 0, .callTag = true}, 0},
      {"weight 0 oversize is still no rate", {.zone = 2, .lbs = 0, .os = true}, 0},
      {"weight 75 has no rate", {.zone = 2, .lbs = 75, .callTag = true}, 0},
      {"weight 100 has no rate", {.zone = 2, .lbs = 100, .resdel = true}, 0},
  };
  for (const Case& c : cases) {
    // The record is filled for zones 0 and 1 as well: 5 pounds in zone 1 holds 15.01 dollars. The
    // expected 0 must therefore come from the zone check, not from an empty rate.
    const RateRecord rates = FixtureRates(c.entry.zone);
    EXPECT_EQ(ComputeEntryCharges(MakeEntry(c.entry), s, rates), c.expected) << c.name;
  }
}

TEST(ComputeChargePartsTest, PartsAddUpToTheTotal) {
  const ShipperSettings s = FixtureSettings();
  // Oversize lifts 10 pounds to 25, so freight is 35.02 plus the 1.10 residential surcharge, which
  // has no part of its own. With 0.70 insurance, 4.00 COD, 3.00 call tag and 0.50 ground track the
  // total is 44.32.
  const ShipmentEntry e = MakeEntry({.zone = 2, .lbs = 10, .os = true, .resdel = true,
                                     .groundTrac = true, .callTag = true,
                                     .value = Dollars(300), .cod = Dollars(5)});
  const ChargeParts p = ComputeChargeParts(e, s, FixtureRates(2));
  EXPECT_EQ(p.freight, Rate(2, 25) + Dollars(1.10));
  EXPECT_EQ(p.insurance, 2 * Dollars(0.35));
  EXPECT_EQ(p.cod, Dollars(4.00));
  EXPECT_EQ(p.callTag, Dollars(3.00));
  EXPECT_EQ(p.groundTrac, Dollars(0.50));
  EXPECT_EQ(p.total, p.freight + p.insurance + p.cod + p.callTag + p.groundTrac);

  const ChargeParts letter = ComputeChargeParts(MakeEntry({.zone = 5, .lbs = 99}), s, FixtureRates(5));
  EXPECT_EQ(letter.freight, 0);
  EXPECT_EQ(letter.total, 0);
}

TEST(ComputeEntryChargesTest, AmountsOutOfRangeAreArithmeticOverflow) {
  ShipperSettings s = FixtureSettings();
  // A value of 1000 dollars makes nine insurance units, and nine times half the 64-bit maximum
  // cannot be held.
  s.insuranceCharge = INT64_MAX / 2;
  const ShipmentEntry e = MakeEntry({.zone = 2, .lbs = 5, .value = Dollars(1000)});
  // Caught by hand because the kind of the failure is checked too, not just that something was
  // thrown.
  try {
    ComputeEntryCharges(e, s, FixtureRates(2));
    FAIL() << "no overflow reported";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::ArithmeticOverflow);
  }
}

class ChargesFromFilesTest : public TempDirTest {
 public:
  ProgramState state;
};

TEST_F(ChargesFromFilesTest, RecordOfTheEntrysZoneIsReadAfreshFromTheRateFile) {
  ResetProgramState(state);
  OpenChartFiles(state.chartFiles, state.zoneTable, state.shipperNumber, state.canadianZoneTable,
                 state.settings);
  // Set after OpenChartFiles, which is handed state.settings, so that the fixture charges are the
  // ones in force.
  state.settings = FixtureSettings();
  // Writing zones 32 and 2 alone leaves zone 3 between them without a chart, and zone 60 past the
  // last record.
  WriteRateRecord(state.chartFiles, 32, FixtureRates(32));
  WriteRateRecord(state.chartFiles, 2, FixtureRates(2));

  EXPECT_EQ(ComputeEntryCharges(state, MakeEntry({.zone = 32, .lbs = 7})), Rate(32, 7));
  EXPECT_EQ(ComputeEntryCharges(state, MakeEntry({.zone = 2, .lbs = 7})), Rate(2, 7));
  EXPECT_EQ(ComputeEntryCharges(state, MakeEntry({.zone = 3, .lbs = 7})), 0)
      << "zone 3 has no chart in the file";
  // A COD of a single currency unit is enough to bring the full COD charge. Unlike zone 1 above, a
  // zone whose rate merely reads as 0 keeps its extras.
  EXPECT_EQ(ComputeEntryCharges(state, MakeEntry({.zone = 60, .lbs = 7, .cod = 1})), Dollars(4.00))
      << "beyond the end of the file the rate is 0 and the extras stay";

  // A changed chart is seen on the next call.
  RateRecord changed = FixtureRates(32);
  // Index 6 is the 7 pound rate. A total of 17.32 instead of 99.00 would mean the earlier record
  // was still in use.
  changed.rate[6] = Dollars(99);
  WriteRateRecord(state.chartFiles, 32, changed);
  EXPECT_EQ(ComputeEntryCharges(state, MakeEntry({.zone = 32, .lbs = 7})), Dollars(99));

  // The overload taking the program state also finds the rate record itself: 13.02 for 3 pounds in
  // zone 2, plus 1.10, is 14.12.
  const ChargeParts parts = ComputeChargeParts(state, MakeEntry({.zone = 2, .lbs = 3, .resdel = true}));
  EXPECT_EQ(parts.freight, Rate(2, 3) + Dollars(1.10));
  EXPECT_EQ(parts.total, Rate(2, 3) + Dollars(1.10));
  ResetProgramState(state);
}

}  // namespace
}  // namespace shiptab

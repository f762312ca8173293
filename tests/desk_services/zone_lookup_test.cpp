// The zone lookup: US rows found by ZIP prefix (first match in record
// order, numerals read as the system reads them), Canadian rows by postal
// prefix compared byte by byte, the service zones of the last US match, and
// the warning box when nothing is found.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "desk/chart_records.h"
#include "desk_services/program_state.h"
#include "desk_services/zone_lookup.h"
#include "support/chart_fixture.h"
#include "support/test_seams.h"
#include "terminal/script_console.h"

namespace shiptab {
namespace {

class ZoneLookupTest : public ::testing::Test {
 public:
  ProgramState state;

 protected:
  void SetUp() override {
    ResetProgramState(state);
    script = &seams_.UseConsole(std::make_unique<RecordingConsole>());

    ZoneTable& us = state.zoneTable;
    us[0] = UsZoneRow(4, 6, 2, 32, 12, 22);        // 004-006
    us[1] = UsZoneRow(100, 199, 5, 35, 15, 25);    // a wide row first ...
    us[2] = UsZoneRow(150, 160, 6, 36, 16, 26);    // ... then a narrower one inside it
    us[3] = UsZoneRow(0, 3, 7, 37, 0, 0);          // 000-003 (empty rows after it match 0 too)
    us[191] = UsZoneRow(990, 999, 8, 38, 18, 0);   // the last record counts too
    us[20] = UsZoneRow(300, 309, 0, 0, 0, 0);      // a matching row without a zone

    CanadianZoneTable& ca = state.canadianZoneTable;
    ca[0] = CanadianZoneRow("K1A", "K9Z ", 51);
    ca[1] = CanadianZoneRow("M5A", "M5Z ", 52);
    ca[2] = CanadianZoneRow("M5V", "M5V ", 53);    // an exact row after the wider one
    ca[3] = CanadianZoneRow("T0A", "T9Z ", 0);     // a matching row without a zone
    ca[167] = CanadianZoneRow("V5K", "V6Z ", 54);  // the last record
  }
  void TearDown() override {
    seams_.Restore();
    ResetProgramState(state);
  }
  TestSeams seams_;
  RecordingConsole* script = nullptr;
};

TEST(ZipPrefixTest, ReadsTheFirstThreeCharactersAsANumeral) {
  struct Case { const char* zip; int16_t prefix; };
  const Case cases[] = {
      {"00501  ", 5},  {"15012  ", 150}, {"ABC12  ", 0},   {"       ", 0},  {"", 0},
      {" 12345 ", 12}, {"  7    ", 7},   {"1-2    ", 1},   {"9.5    ", 10}, {"8.5    ", 8},
      {"-12    ", -12}, {"12A    ", 12}, {"1E2    ", 100}, {"M5V 2T6", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ZipPrefix(c.zip), c.prefix) << "zip \"" << c.zip << "\"";
}

TEST_F(ZoneLookupTest, FindsTheZoneOfTheFirstMatchingRow) {
  struct Case {
    const char* name;
    const char* state;
    const char* zip;
    int16_t zone;
    ServiceZoneList services;
  };
  const Case cases[] = {
      {"prefix 005 in the row 004-006", "NY", "00501  ", 2, {2, 32, 12, 22}},
      {"two rows match: the first in record order", "PA", "15012  ", 5, {5, 35, 15, 25}},
      {"the low end of a row", "PA", "10000  ", 5, {5, 35, 15, 25}},
      {"the high end of a row", "PA", "19999  ", 5, {5, 35, 15, 25}},
      {"letters give prefix 0", "NY", "ABC12  ", 7, {7, 37, 0, 0}},
      {"an empty state is a US address", "", "99001  ", 8, {8, 38, 18, 0}},
      {"a state of two letters and blanks", "WA                            ", "99501  ", 8,
       {8, 38, 18, 0}},
      {"a province uses the Canadian chart", "ONTARIO", "M5V 2T6", 52, {}},
      {"a province with a numeric ZIP stays Canadian", "QUEBEC", "15012  ", 0, {}},
      {"Canadian low end", "ONT", "K1A 0B1", 51, {}},
      {"Canadian high prefix is the four-byte field", "ONT", "K9Z 1A1", 51, {}},
      {"the last Canadian record", "BRITISH COLUMBIA", "V6B 4Y8", 54, {}},
      {"below every Canadian row", "ONT", "A1A 1A1", 0, {}},
  };
  for (const Case& c : cases) {
    state.serviceZones = {};
    script->Key(28, 13);  // for the warning box, when there is one
    EXPECT_EQ(LookupZone(state, c.state, c.zip), c.zone) << c.name;
    EXPECT_EQ(state.serviceZones, c.services) << c.name;
    EXPECT_EQ(script->Pending(), c.zone == 0 ? 0u : 1u) << c.name << ": warning box shown?";
    while (script->Pending() > 0) script->PollInput();
  }
}

TEST_F(ZoneLookupTest, CanadianMatchLeavesTheServiceZonesOfTheLastUsMatch) {
  ASSERT_EQ(LookupZone(state, "PA", "15012  "), 5);
  ASSERT_EQ(LookupZone(state, "ONTARIO", "M5V 2T6"), 52);
  EXPECT_EQ(state.serviceZones, (ServiceZoneList{5, 35, 15, 25}));

  // A failed US lookup leaves them as well.
  script->Key(28, 13);
  ASSERT_EQ(LookupZone(state, "NY", "50000  "), 0);
  EXPECT_EQ(state.serviceZones, (ServiceZoneList{5, 35, 15, 25}));
}

TEST_F(ZoneLookupTest, ComparesCanadianPrefixesAsBytes) {
  CanadianZoneTable& ca = state.canadianZoneTable;
  ca = {};
  ca[5] = CanadianZoneRow("M5W", "M5Z ", 60);  // above M5V
  ca[6] = CanadianZoneRow("M5A", "M5U ", 61);  // below M5V
  ca[7] = CanadianZoneRow("M5V", "M5V ", 62);  // "M5V" is a prefix of "M5V ", so the smaller
  EXPECT_EQ(LookupZone(state, "ONTARIO", "M5V 2T6"), 62);
  // A lower-case code is above every upper-case row.
  script->Key(28, 13);
  EXPECT_EQ(LookupZone(state, "ONTARIO", "m5v 2t6"), 0);
}

TEST_F(ZoneLookupTest, NoZoneShowsTheWarningAndWaitsForAKey) {
  struct Case { const char* name; const char* state; const char* zip; const char* shown; };
  const Case cases[] = {
      {"no US row", "NY", "50000  ", "Zip Code 50000 was NOT"},
      {"a US row with zone 0", "NY", "30501  ", "Zip Code 30501 was NOT"},
      {"a Canadian row with zone 0", "ALBERTA", "T2P 1J9", "Zip Code T2P 1J9 was NOT"},
      {"no Canadian row", "ALBERTA", "X0A 0H0", "Zip Code X0A 0H0 was NOT"},
  };
  for (const Case& c : cases) {
    script->screens.clear();
    const int beepsBefore = script->beeps();
    script->Type("x");
    EXPECT_EQ(LookupZone(state, c.state, c.zip), 0) << c.name;
    EXPECT_EQ(script->Pending(), 0u) << c.name << ": the key closes the box";
    EXPECT_GT(script->beeps(), beepsBefore) << c.name;
    EXPECT_TRUE(script->EverShowed("- WARNING -")) << c.name;
    EXPECT_TRUE(script->EverShowed(c.shown)) << c.name << "\n" << script->screens.back();
    EXPECT_TRUE(script->EverShowed("found in the UPS zone chart.")) << c.name;
    EXPECT_TRUE(script->EverShowed("Please enter the zone code manually.")) << c.name;
    EXPECT_FALSE(script->ScreenContains("WARNING")) << c.name << ": the screen is restored";
  }
}

}  // namespace
}  // namespace shiptab

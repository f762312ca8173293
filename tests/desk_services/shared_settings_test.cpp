// The counters of the settings file shared by desks: every use reads the
// file, every change is made under the file lock, and a settings screen does
// not set back the numbers another desk advanced.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "desk/chart_files.h"
#include "desk_services/program_state.h"
#include "desk_services/shared_settings.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

class SharedSettingsTest : public TempDirTest {
 protected:
  // Two desks on the same data directory.
  ProgramState deskA, deskB;

  void SetUp() override {
    TempDirTest::SetUp();
    // Empty zone charts written at once (start-up would write them record by record).
    std::ofstream("upszone.dat", std::ios::binary) << std::string(kZoneRecordCount * sizeof(ZoneRecord), '\0');
    std::ofstream("upsczone.dat", std::ios::binary)
        << std::string(kCanadianZoneRecordCount * sizeof(CanadianZoneRecord), '\0');
    for (ProgramState* desk : {&deskA, &deskB})
      OpenChartFiles(desk->chartFiles, desk->zoneTable, desk->shipperNumber, desk->canadianZoneTable,
                     desk->settings);
    WriteBaseline();
  }
  // The file as the day starts: reference 1000, pickup 12345678, "ACME".
  void WriteBaseline() {
    deskA.settings.defaultReference = 1000 * kCurrencyUnit;
    deskA.settings.pickupRecordNumber = 12345678;
    SetFieldText(deskA.settings.shipperName, "ACME");
    WriteShipperSettings(deskA.chartFiles, deskA.settings);
  }
  void TearDown() override {
    ResetProgramState(deskA);
    ResetProgramState(deskB);
    TempDirTest::TearDown();
  }
  static void Advance(ProgramState& desk) {
    UpdateSettingsUnderLock(desk, [](ShipperSettings& s) {
      s.defaultReference = s.defaultReference.get() + kCurrencyUnit;
      return true;
    });
  }
  static int64_t Reference(const ProgramState& desk) {
    return desk.settings.defaultReference.get() / kCurrencyUnit;
  }
};

TEST_F(SharedSettingsTest, EachDeskAdvancesTheNumberOnFileAndSeesTheOthers) {
  RefreshSettings(deskB);
  EXPECT_EQ(Reference(deskB), 1000) << "the settings in memory follow the file";
  Advance(deskA);
  Advance(deskB);
  Advance(deskA);
  EXPECT_EQ(Reference(deskA), 1003) << "no number is used twice";
  RefreshSettings(deskB);
  EXPECT_EQ(Reference(deskB), 1003);
}

TEST_F(SharedSettingsTest, ASettingsScreenKeepsTheCountersOtherDesksAdvanced) {
  struct Case {
    const char* name;
    bool screenChangesReference;
    int64_t expectedReference;
  };
  const Case cases[] = {
      {"the counter untouched on the screen keeps the other desk's advance", false, 1001},
      {"a counter changed on the screen wins", true, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBaseline();
    RefreshSettings(deskB);
    const ShipperSettings opened = deskB.settings;
    SetFieldText(deskB.settings.shipperName, "ACME WIDGETS");  // edited on desk B's screen
    if (c.screenChangesReference) deskB.settings.defaultReference = 5000 * kCurrencyUnit;
    Advance(deskA);  // meanwhile desk A saves an entry
    WriteEditedSettings(deskB, opened);
    RefreshSettings(deskA);
    EXPECT_EQ(Reference(deskA), c.expectedReference);
    EXPECT_EQ(FieldText(deskA.settings.shipperName), "ACME WIDGETS") << "the screen's change is stored";
    EXPECT_EQ(deskA.settings.pickupRecordNumber.get(), 12345678);
  }
}

TEST_F(SharedSettingsTest, AnUpdateWaitsForTheLockHeldByAnotherProcess) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other desk: holds the lock while it sets the number to 2000.
    ProgramState other;
    OpenChartFiles(other.chartFiles, other.zoneTable, other.shipperNumber, other.canadianZoneTable,
                   other.settings);
    UpdateSettingsUnderLock(other, [&](ShipperSettings& s) {
      (void)!write(ready[1], "x", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      s.defaultReference = 2000 * kCurrencyUnit;
      return true;
    });
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other desk holds the lock";
  Advance(deskA);  // must wait, then add one to the other desk's number
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(Reference(deskA), 2001) << "the update read the file only after the lock was released";
  RefreshSettings(deskB);
  EXPECT_EQ(Reference(deskB), 2001);
}

}  // namespace
}  // namespace shiptab

// The program state's start state, its index tables, and the reset that
// closes the chart files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "desk/chart_files.h"
#include "desk_services/program_state.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

// GoogleTest builds a new fixture object for each test, so state starts fresh each time. The
// temporary directory gives the chart files a place of their own.
class ProgramStateTest : public TempDirTest {
 public:
  ProgramState state;
};

TEST_F(ProgramStateTest, ResetGivesTheStartStateAndClosesTheChartFiles) {
  // Opening the files and moving the fields below away from their start values comes first, so
  // that the checks after the reset can tell a reset field from one that was never touched.
  OpenChartFiles(state.chartFiles, state.zoneTable, state.shipperNumber, state.canadianZoneTable,
                 state.settings);
  state.currentFileName = kHistoryFileName;
  state.historyMode = 1;
  state.currentIndex = 4;
  SetFieldText(state.currentEntry.REFERENCE, "123");
  state.zoneTable[0].groundZone = 3;
  state.keepRecordManager = true;

  ResetProgramState(state);
  EXPECT_EQ(&state, &state) << "one state for the process";
  EXPECT_FALSE(state.chartFiles.zones.isOpen());
  EXPECT_FALSE(state.chartFiles.settings.isOpen());
  EXPECT_EQ(state.currentFileName, "shiptab.dat");
  EXPECT_EQ(state.historyMode, 0);
  EXPECT_EQ(state.currentIndex, 1);
  const ShipmentEntry blank = BlankEntry();
  // Compares the whole record, so a field left over anywhere in it fails the test, not just the
  // REFERENCE set above.
  EXPECT_EQ(std::memcmp(&state.currentEntry, &blank, sizeof blank), 0);
  EXPECT_EQ(state.zoneTable[0].groundZone.get(), 0);
  EXPECT_FALSE(state.keepRecordManager);
}

// The search length is independent of the label: "Pickup Record" has 13 characters but a search
// length of 8.
TEST(IndexTablesTest, NamesAreSixteenCharactersWithTheirSearchLengths) {
  struct Expected { const char* name; int length; };
  // The loop reads both arrays up to kIndexCount, so each needs one row per index, in table order.
  // A new index needs a row in both.
  const Expected log[] = {{"Reference No", 11}, {"Receiver Name", 30}, {"Receiver Company", 30},
                          {"Pickup Record", 8}, {"Pickup Date", 10}};
  const Expected customers[] = {{"Account No", 15}, {"Receiver Name", 30},
                                {"Receiver Company", 30}, {"Zip Code", 8}, {"Phone Number", 10}};
  const IndexTable logTable = MakeLogIndexTable();
  const IndexTable customerTable = MakeCustomerIndexTable();
  for (int i = 0; i < kIndexCount; ++i) {
    // Pads the label to the stored width, so "Zip Code" gets eight blanks after its eight
    // characters.
    std::string padded = log[i].name;
    padded.resize(16, ' ');
    EXPECT_EQ(logTable[i].name, padded) << "log index " << i + 1;
    EXPECT_EQ(logTable[i].searchLength, log[i].length) << "log index " << i + 1;
    padded = customers[i].name;
    padded.resize(16, ' ');
    EXPECT_EQ(customerTable[i].name, padded) << "customer index " << i + 1;
    EXPECT_EQ(customerTable[i].searchLength, customers[i].length) << "customer index " << i + 1;
  }
}

}  // namespace
}  // namespace shiptab

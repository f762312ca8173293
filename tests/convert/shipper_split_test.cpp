// shipsplit: the first 298 bytes of record 1 of "upsrates.dat" become record
// 1 of "upsshipr.dat"; the rate file is never changed, and a missing rate
// file or record 1, or a record 1 of zero bytes, stops the split without
// creating or changing anything.
#include "convert/common/shipper_split.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/convert_fixture.h"

namespace shiptab {
namespace {

using testing_convert::ConvertTest;

// `size` bytes that differ from record to record and from byte to byte.
std::string Pattern(size_t size, char seed) {
  std::string b(size, '\0');
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>(seed + i * 13 % 97);
  return b;
}

class ShipperSplitTest : public ConvertTest {};

TEST_F(ShipperSplitTest, ReplacesRecordOneOfAnExistingSettingsFileAndKeepsTheRest) {
  const std::string rates = Pattern(560, 'a') + Pattern(560, 'b');
  WriteFile("upsrates.dat", rates);
  const std::string secondSettings = Pattern(298, 'z');
  WriteFile("upsshipr.dat", Pattern(298, 'y') + secondSettings);

  ConversionResult result = RunShipperSplit();

  ASSERT_TRUE(result.completed) << result.message;
  EXPECT_EQ(result.exitStatus(), 0);
  EXPECT_EQ(FileBytes("upsshipr.dat"), rates.substr(0, 298) + secondSettings);
  EXPECT_EQ(FileBytes("upsrates.dat"), rates);
}

TEST_F(ShipperSplitTest, CreatesAMissingSettingsFileFromAnUpperCaseRateFile) {
  const std::string rates = Pattern(560, 'c');
  WriteFile("UPSRATES.DAT", rates);

  ConversionResult result = RunShipperSplit();

  ASSERT_TRUE(result.completed) << result.message;
  EXPECT_EQ(FileBytes("upsshipr.dat"), rates.substr(0, 298));
  EXPECT_EQ(FileBytes("UPSRATES.DAT"), rates);
}

TEST_F(ShipperSplitTest, StopsWithoutChangingAnythingWhenThereAreNoSettingsToMove) {
  struct Case {
    const char* name;
    bool rateFile;
    std::string rates;
    const char* says;
  };
  const Case cases[] = {
      {"upsrates.dat missing", false, "", "There is no upsrates.dat"},
      {"upsrates.dat empty", true, "", "holds no record 1"},
      // Data already split: saving the zone 2 rates leaves record 1 zero.
      {"record 1 only zero bytes", true, std::string(560, '\0') + Pattern(560, 'r'),
       "holds no shipper settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver();
    if (c.rateFile) WriteFile("upsrates.dat", c.rates);
    WriteFile("upsshipr.dat", Pattern(298, 'q'));
    const auto before = Snapshot();

    ConversionResult result = RunShipperSplit();

    ExpectStoppedUnchanged(result, c.says, before);
  }
}

}  // namespace
}  // namespace shiptab

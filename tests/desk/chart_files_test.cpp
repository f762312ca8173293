// The chart and settings files: creation in an empty directory with the
// sizes the program's files have, loading of existing files, the shipper
// number default, rate records by zone, writing settings back, reopening, and
// the byte images of the records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "desk/chart_files.h"
#include "desk/chart_records.h"
#include "platform/failure.h"
#include "support/temp_dir.h"

namespace shiptab {
namespace {

// Checks the chart and settings files against the tables held in memory. Loaded keeps the file
// handles beside the tables that Open fills from them, and each test compares those tables with
// the bytes on disk. The tables are copies: writing a record or reopening the files leaves them as
// they were, and only OpenChartFiles loads them. The last test needs no files and pins the byte
// layout that lets a record's memory serve as its file image.
struct Loaded {
  ChartFiles files;
  ZoneTable zones{};
  ShipperNumber number{};
  CanadianZoneTable canadian{};
  ShipperSettings settings{};
  void Open() { OpenChartFiles(files, zones, number, canadian, settings); }
};

using ChartFilesTest = TempDirTest;

TEST_F(ChartFilesTest, EmptyDirectoryCreatesZeroFilesOfTheirSizes) {
  Loaded loaded;
  loaded.Open();
  CloseChartFiles(loaded.files);

  struct Expected { const char* name; size_t size; };
  // The sizes are whole tables: 192 US rows of 12 bytes make 2304, 168 Canadian rows of 9 make
  // 1512, and the settings are one record of 298. The rate file starts empty and grows as charts
  // are written.
  for (const Expected& e : {Expected{"upszone.dat", 2304}, Expected{"upsczone.dat", 1512},
                            Expected{"upsrates.dat", 0}, Expected{"upsshipr.dat", 298}}) {
    ASSERT_TRUE(std::filesystem::exists(e.name)) << e.name;
    const std::string bytes = ReadFile(e.name);
    EXPECT_EQ(bytes.size(), e.size) << e.name;
    EXPECT_EQ(bytes, std::string(e.size, '\0')) << e.name << " is not all zero";
  }
  EXPECT_FALSE(std::filesystem::exists("upsno.dat")) << "no shipper number file is created";
  // The default number exists in memory only.
  EXPECT_EQ(RawText(loaded.number.number), "XX 123-456");
}

TEST_F(ChartFilesTest, ExistingFilesAreReadAndLeftAsTheyAre) {
  // A short US chart of three rows, the third one filled.
  ZoneRecord row{};
  row.lowPrefix = 100;
  row.highPrefix = 149;
  row.groundZone = 5;
  row.threeDaySelectZone = 35;
  row.secondDayAirZone = 15;
  row.nextDayAirZone = 25;
  // These 24 zero bytes are the first two rows of 12, so the filled row lands at index 2 and the
  // file ends after 36 bytes.
  std::string zoneBytes(24, '\0');
  zoneBytes.append(reinterpret_cast<const char*>(&row), sizeof row);
  WriteFile("UPSZONE.DAT", zoneBytes);  // found whatever its case

  CanadianZoneRecord crow{};
  // The prefixes fill their fields of 3 and 4 bytes exactly, with no terminator, and the blank
  // after K9Z is part of the stored value.
  std::memcpy(crow.lowPrefix, "K1A", 3);
  std::memcpy(crow.highPrefix, "K9Z ", 4);
  crow.zone = 51;
  std::string canadianBytes(168 * 9, '\0');
  std::memcpy(canadianBytes.data() + 9 * 167, &crow, sizeof crow);  // the last row
  WriteFile("upsczone.dat", canadianBytes);

  WriteFile("upsno.dat", "CA 999-111");

  ShipperSettings stored{};
  stored.pickupRecordNumber = 12345678;
  stored.codCharge = 45000;
  SetFieldText(stored.shipperName, "ACME PARTS");
  SetOption(stored, OptionFlag::ColorMonitor, true);
  WriteFile("upsshipr.dat", std::string(reinterpret_cast<const char*>(&stored), sizeof stored));

  Loaded loaded;
  loaded.Open();

  EXPECT_EQ(loaded.zones[2].lowPrefix.get(), 100);
  EXPECT_EQ(loaded.zones[2].highPrefix.get(), 149);
  EXPECT_EQ(loaded.zones[2].groundZone.get(), 5);
  EXPECT_EQ(loaded.zones[2].threeDaySelectZone.get(), 35);
  EXPECT_EQ(loaded.zones[2].secondDayAirZone.get(), 15);
  EXPECT_EQ(loaded.zones[2].nextDayAirZone.get(), 25);
  EXPECT_EQ(loaded.zones[3].lowPrefix.get(), 0) << "rows past the end of a short file are zero";
  EXPECT_EQ(RawText(loaded.canadian[167].lowPrefix), "K1A");
  EXPECT_EQ(RawText(loaded.canadian[167].highPrefix), "K9Z ");
  EXPECT_EQ(loaded.canadian[167].zone.get(), 51);
  EXPECT_EQ(RawText(loaded.number.number), "CA 999-111");
  EXPECT_EQ(loaded.settings.pickupRecordNumber.get(), 12345678);
  EXPECT_EQ(loaded.settings.codCharge.get(), 45000);
  EXPECT_EQ(FieldText(loaded.settings.shipperName), "ACME PARTS");
  EXPECT_TRUE(IsColorMonitor(loaded.settings));

  CloseChartFiles(loaded.files);
  EXPECT_EQ(ReadFile("UPSZONE.DAT"), zoneBytes) << "an existing chart is not rewritten";
  // A lookup that minded case would have created a second, lower-case chart beside the existing
  // one.
  EXPECT_FALSE(std::filesystem::exists("upszone.dat"));
  EXPECT_EQ(ReadFile("upsno.dat"), "CA 999-111");
}

TEST_F(ChartFilesTest, RateRecordsByZone) {
  Loaded loaded;
  loaded.Open();

  RateRecord read;
  // The pattern makes sure the zeros checked below are put there by the read and were not in the
  // buffer already.
  std::memset(&read, 0xAB, sizeof read);
  ReadRateRecord(loaded.files, 32, read);
  for (int pounds = 1; pounds <= 70; ++pounds) {
    ASSERT_EQ(RateForWeight(read, pounds), 0) << "a record beyond the end reads as zero";
  }

  RateRecord written{};
  for (int i = 0; i < 70; ++i) written.rate[i] = (i + 1) * kCurrencyUnit + 32;
  WriteRateRecord(loaded.files, 32, written);
  // Zones count from 1, so record 32 ends at byte 32 * 560 = 17920, 560 being 70 rates of 8 bytes.
  // The zones below it become a gap that reads as zeros.
  EXPECT_EQ(std::filesystem::file_size("upsrates.dat"), 32u * 560u);
  ReadRateRecord(loaded.files, 32, read);
  EXPECT_EQ(RateForWeight(read, 1), 10032);
  EXPECT_EQ(RateForWeight(read, 70), 700032);
  EXPECT_EQ(RateForWeight(read, 71), 0) << "no rate above 70 pounds";
  EXPECT_EQ(RateForWeight(read, 0), 0);
  // The buffer still holds zone 32's rates here, so a zero afterwards proves that the gap
  // overwrote them.
  ReadRateRecord(loaded.files, 31, read);
  EXPECT_EQ(RateForWeight(read, 1), 0) << "a zone without a chart below the last one";

  try {
    // With numbering from 1, zone 0 has to be refused before it turns into a position ahead of the
    // file's start.
    ReadRateRecord(loaded.files, 0, read);
    FAIL() << "zone 0 has no record";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::BadRecordNumber);
  }
  CloseChartFiles(loaded.files);
}

TEST_F(ChartFilesTest, SettingsWrittenBackAndFilesReopenedWithoutReload) {
  Loaded loaded;
  loaded.Open();
  loaded.settings.pickupRecordNumber = 20240001;
  loaded.settings.defaultReference = 1234 * kCurrencyUnit;
  WriteShipperSettings(loaded.files, loaded.settings);

  // The file is read while still open: the settings must reach the disk with the write itself, not
  // at closing.
  const std::string bytes = ReadFile("upsshipr.dat");
  // A shorter file has to stop the test here, since the comparison below reads 298 bytes.
  ASSERT_EQ(bytes.size(), 298u);
  EXPECT_EQ(std::memcmp(bytes.data(), &loaded.settings, 298), 0);

  ZoneRecord row{};
  row.lowPrefix = 7;
  WriteZoneRecord(loaded.files, 192, row);
  CanadianZoneRecord crow{};
  crow.zone = 88;
  WriteCanadianZoneRecord(loaded.files, 1, crow);
  // Row numbers run from 1 to 192 and from 1 to 168. Refusing 193 keeps the chart at its fixed
  // 2304 bytes, as checked after closing.
  EXPECT_THROW(WriteZoneRecord(loaded.files, 193, row), PlatformFailure);
  EXPECT_THROW(WriteCanadianZoneRecord(loaded.files, 0, crow), PlatformFailure);

  CloseChartFiles(loaded.files);
  EXPECT_EQ(std::filesystem::file_size("upszone.dat"), 2304u);
  // Row 192 starts at byte 191 * 12 = 2292, and the low byte of its first field comes first.
  EXPECT_EQ(ReadFile("upszone.dat")[191 * 12], 7);
  // The zone follows the 3 and 4 bytes of the two prefixes, hence byte 7.
  EXPECT_EQ(ReadFile("upsczone.dat")[7], 88);

  ReopenChartFiles(loaded.files);
  EXPECT_TRUE(loaded.files.zones.isOpen());
  EXPECT_TRUE(loaded.files.canadianZones.isOpen());
  EXPECT_TRUE(loaded.files.rates.isOpen());
  EXPECT_TRUE(loaded.files.settings.isOpen());
  EXPECT_EQ(loaded.files.zones.recordLength(), 12u);
  EXPECT_EQ(loaded.files.canadianZones.recordLength(), 9u);
  EXPECT_EQ(loaded.files.rates.recordLength(), 560u);
  EXPECT_EQ(loaded.files.settings.recordLength(), 298u);
  // Row 192 holds 7 on disk by now, yet neither the write nor the reopening touched the table.
  EXPECT_EQ(loaded.zones[191].lowPrefix.get(), 0) << "reopening does not reload the table";
  ShipperSettings reread;
  loaded.files.settings.Read(1, &reread);
  EXPECT_EQ(reread.pickupRecordNumber.get(), 20240001);
  CloseChartFiles(loaded.files);
}

TEST(ChartRecordsTest, SettingsFieldsSitAtTheirBytesLittleEndian) {
  ShipperSettings s{};
  s.pickupRecordNumber = 0x01020304;
  s.printerType = 2;
  // Minus one sets every bit, so the run of 0xFF shows where the eight-byte rate begins and ends.
  s.letterRate26 = -1;
  s.labelType = 0x0102;
  SetOption(s, OptionFlag::PrintReturn, true);
  SetOption(s, OptionFlag::NewCustomers, true);
  // Setting and then clearing a second option shows that clearing takes away its own bit and
  // leaves its neighbour's.
  SetOption(s, OptionFlag::NewCustomers, false);
  const auto* b = reinterpret_cast<const unsigned char*>(&s);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[3], 1);
  EXPECT_EQ(b[182], 2);
  EXPECT_EQ(b[183], 0);
  for (int i = 288; i < 296; ++i) EXPECT_EQ(b[i], 0xFF) << "byte " << i;
  EXPECT_EQ(b[296], 2);
  EXPECT_EQ(b[297], 1);
  EXPECT_EQ(b[274], 8) << "only the PrintReturn bit stays set";
  EXPECT_TRUE(HasOption(s, OptionFlag::PrintReturn));
  EXPECT_FALSE(HasOption(s, OptionFlag::NewCustomers));
  EXPECT_FALSE(IsColorMonitor(s));
}

}  // namespace
}  // namespace shiptab

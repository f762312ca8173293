// Round trips: charts, settings' letter rates and customers exported,
// imported into an empty data directory and exported again give the same
// files, and the imported rate charts give every package the same charge;
// an exported file read back into its own directory changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/charges.h"
#include "desk/chart_reading.h"
#include "exchange/exports.h"
#include "exchange/imports.h"
#include "exchange/record_columns.h"
#include "exchange_fixture.h"

namespace shiptab {
namespace {

// The four exports as CSV text, kept together so that one state of a directory can be compared
// with a later one, chart by chart.
struct Exports {
  std::string rates, zones, canadianZones, customers;
};

// Compares exports and charges taken before and after an import. The helpers work on the current
// directory, so the same call gives another directory's data after a change of directory.
class RoundTripTest : public ExchangeTest {
 protected:
  Exports ExportAll() {
    // The order must match the members of Exports: all four are strings, so a swapped pair would
    // still compile.
    return {Exported(ExportRates), Exported(ExportZones), Exported(ExportCanadianZones),
            Exported(ExportCustomers)};
  }

  // Charges of packages and letters of every zone with a chart, in the
  // current directory: every weight plain, and some with every extra.
  std::vector<Currency> PackageCharges() {
    const ShipperSettings settings = ReadSettings();
    const RateTable rates = ReadRateCharts();
    std::vector<Currency> charges;
    for (int zone : {2, 3, 4, 5, 6, 7, 8, 12, 14, 15, 16, 22, 24, 25, 26, 32, 33, 34, 35, 36, 37,
                     38, 51, 52, 53, 54, 87, 88, 89}) {
      // Weights 1 to 70, and a 71st turn that stands for the letter, stored as weight 99.
      for (int lbs = 1; lbs <= 71; ++lbs) {
        ShipmentEntry e = BlankEntry();
        SetFieldText(e.REFERENCE, "X");
        e.ZONE = static_cast<int16_t>(zone);
        e.LBS = static_cast<int16_t>(lbs == 71 ? 99 : lbs);
        charges.push_back(ComputeEntryCharges(e, settings, rates[zone]));
        // The extras are added to the entry just priced, so each weight gives two charges, plain
        // first. With 29 zones and 71 turns that makes 4118 values in a fixed order, which two
        // directories can be compared by.
        e.OS = 1;
        e.RESDEL = 1;
        e.COD = Cents(100);
        e.VALUE = Cents(25050);
        charges.push_back(ComputeEntryCharges(e, settings, rates[zone]));
      }
    }
    return charges;
  }
};

TEST_F(RoundTripTest, ExportImportIntoAnEmptyDirectoryExportAgainIsTheSame) {
  WriteSampleCharts();
  WriteCustomers({
      Customer("A1", "PAT SMITH", "SMITH SUPPLY", "IL", "62701", 2, true),
      Customer("100", "", "MAPLE, \"LEAF\" LTD", "ONTARIO", "M5V 2T6", 52, false),
      Customer("99", "REN\x90 M\x9aLLER", "CAF\x90 \x9C", "QUEBEC", "G1A 0A1", 87, false),
      Customer("Z9", "JO LEE", "LEE & CO", "OH", "45402", 0, false),
  });
  const Exports first = ExportAll();
  // Both results have to be taken here, while the original directory is still the current one.
  const std::vector<Currency> charges = PackageCharges();
  // Makes sure the awkward cases are really in the file: quotes are doubled inside a quoted field,
  // and the stored bytes 90 and 9A come out as the UTF-8 pairs C3 89 and C3 9C.
  ASSERT_NE(first.customers.find("\"MAPLE, \"\"LEAF\"\" LTD\""), std::string::npos) << first.customers;
  ASSERT_NE(first.customers.find("REN\xC3\x89 M\xC3\x9CLLER"), std::string::npos) << first.customers;
  // Key order: account numbers compare as strings, "100" before "99".
  EXPECT_LT(first.customers.find("\r\n100,"), first.customers.find("\r\n99,"));

  // Remembered before the move, because the original settings are read from there again further
  // down.
  const std::string dir = directory();
  EnterNewDirectory();
  for (const auto& [name, text] : {std::pair{"rates.csv", first.rates}, {"zones.csv", first.zones},
                                   {"czones.csv", first.canadianZones},
                                   {"customers.csv", first.customers}})
    WriteText(name, text);
  EXPECT_TRUE(ImportRates("rates.csv").written);
  EXPECT_TRUE(ImportZones("zones.csv").written);
  EXPECT_TRUE(ImportCanadianZones("czones.csv").written);
  const ImportOutcome customers = ImportCustomers("customers.csv");
  EXPECT_EQ(customers.lines, std::vector<std::string>{"4 customers added, 0 updated"});

  const Exports second = ExportAll();
  EXPECT_EQ(second.rates, first.rates);
  EXPECT_EQ(second.zones, first.zones);
  EXPECT_EQ(second.canadianZones, first.canadianZones);
  EXPECT_EQ(second.customers, first.customers);

  // The letter rates come over with the rates; the other additional
  // charges are settings, not rates: take them over by hand to compare.
  ShipperSettings imported = ReadSettings();
  std::string previous = std::filesystem::current_path();
  // ReadSettings looks in the current directory, so the test steps back into the original one for
  // a single read and then returns.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ShipperSettings original = ReadSettings();
  ASSERT_EQ(chdir(previous.c_str()), 0);
  for (int zone : {12, 14, 15, 16, 22, 24, 25, 26, 87, 88, 89})
    EXPECT_EQ(LetterRate(imported, zone), LetterRate(original, zone)) << "zone " << zone;
  // The original settings take on the imported letter rates, so the letter charges compared below
  // rest on what rates.csv brought over, and the other additional charges on the original.
  for (int zone : {12, 14, 15, 16, 22, 24, 25, 26, 87, 88, 89})
    *LetterRateField(original, zone) = LetterRate(imported, zone);
  FixedRecordFile settings(kSettingsFileName, sizeof(ShipperSettings));
  // Goes into the new directory, where PackageCharges reads it together with the imported rate
  // charts.
  settings.Write(1, &original);
  EXPECT_EQ(PackageCharges(), charges);
}

TEST_F(RoundTripTest, ImportingAnExportIntoItsOwnDirectoryChangesNoByte) {
  WriteSampleCharts();
  WriteCustomers({Customer("A1", "PAT SMITH", "SMITH SUPPLY", "IL", "62701", 2, true),
                  Customer("B2", "", "MAPLE LEAF", "ONTARIO", "M5V 2T6", 52, false)});
  const Exports exports = ExportAll();
  WriteText("rates.csv", exports.rates);
  WriteText("zones.csv", exports.zones);
  WriteText("czones.csv", exports.canadianZones);
  WriteText("customers.csv", exports.customers);
  const auto before = Snapshot();
  // `written` tells that the import went through; it is true even though the bytes turn out the
  // same.
  EXPECT_TRUE(ImportRates("rates.csv").written);
  EXPECT_TRUE(ImportZones("zones.csv").written);
  EXPECT_TRUE(ImportCanadianZones("czones.csv").written);
  EXPECT_EQ(ImportCustomers("customers.csv").lines,
            std::vector<std::string>{"0 customers added, 0 updated, 2 unchanged"});
  // The customer file is not compared byte by byte here; its count of 2 unchanged records speaks
  // for it.
  for (const char* chart : {kRateFileName, kSettingsFileName, kZoneFileName, kCanadianZoneFileName})
    EXPECT_TRUE(ReadText(chart) == before.at(chart)) << chart << " changed";
}

TEST_F(RoundTripTest, UpdatedCustomerKeepsWhatTheColumnsDoNotHold) {
  CustomerRecord c = Customer("A1", "PAT SMITH", "SMITH SUPPLY", "IL", "62701", 2, true);
  // The residential bit has a column in the CSV, while bit 64 and the reserved byte set next have
  // none. An update that built the record from the columns alone would lose them.
  c.customerFlags = static_cast<int16_t>(kResidentialCustomer | 64);
  c.reserved253[0] = 'K';
  WriteCustomers({c});
  WriteText("c.csv",
            "accountNumber,receiverName,receiverCompany,address,city,state,zipCode,phoneNumber,zone,"
            "residential\nA1,PAT SMITH,SMITH SUPPLY,1 MAIN ST,SPRINGFIELD,IL,62701,5551212,3,N\n");
  EXPECT_EQ(ImportCustomers("c.csv").lines, std::vector<std::string>{"0 customers added, 1 updated"});
  std::string file = "upscust.dat";
  OpenKeyedFile(file, 0, kCustomerRecordSize, kCustomerRecordSize);
  CustomerRecord back = BlankCustomer();
  std::string key = AccountKey("A1");
  ASSERT_EQ(ReadCustomer("EQ", 0, back, key), 0);
  // The N in the file takes the residential bit out of the flags, which leaves 64.
  EXPECT_EQ(back.customerFlags.get(), 64) << "the residential bit cleared, the other kept";
  EXPECT_EQ(back.reserved253[0], 'K');
  EXPECT_EQ(back.zone.get(), 3);
  // The field is ten characters wide, so seven digits are followed by three blanks.
  EXPECT_EQ(RawText(back.phoneNumber), "5551212   ");
  CloseKeyedFile(file);
}

// Text that a spreadsheet would run as a formula is written with an
// apostrophe in front and read back without it; numbers stay as they are.
TEST_F(RoundTripTest, FormulasAreExportedHarmlessAndImportedBackUnchanged) {
  CustomerRecord hyperlink = Customer("F1", "+1 555 0100", "=HYPERLINK(\"HTTP://X\",\"Y\")", "IL", "62701", 2, false);
  SetFieldText(hyperlink.address, "-5 MAIN ST");
  SetFieldText(hyperlink.city, "@SUM(A1:A9)");
  // Values that already carry apostrophes before a formula sign get one more, so that taking one
  // off at import restores them: two before +TWICE become three. 'PLAIN QUOTE stays as it is,
  // since no formula sign follows its apostrophe.
  CustomerRecord quoted = Customer("F2", "'=ALREADY QUOTED", "''+TWICE", "OH", "45402", 3, false);
  SetFieldText(quoted.address, "'PLAIN QUOTE");
  WriteCustomers({hyperlink, quoted});
  const std::string csv = Exported(ExportCustomers);
  for (const char* guarded : {",'+1 555 0100,", ",\"'=HYPERLINK(\"\"HTTP://X\"\",\"\"Y\"\")\",", ",'-5 MAIN ST,",
                              ",'@SUM(A1:A9),", ",''=ALREADY QUOTED,", ",'''+TWICE,", ",'PLAIN QUOTE,"})
    EXPECT_NE(csv.find(guarded), std::string::npos) << guarded << "\n" << csv;
  EXPECT_NE(csv.find(",62701,,2,N\r\n"), std::string::npos) << "numbers untouched\n" << csv;

  EnterNewDirectory();
  WriteText("customers.csv", csv);
  EXPECT_EQ(ImportCustomers("customers.csv").lines, std::vector<std::string>{"2 customers added, 0 updated"});
  // Equal exports alone would not show a difference in something the columns leave out, hence the
  // comparison of whole records below.
  EXPECT_EQ(Exported(ExportCustomers), csv);
  std::string file = "upscust.dat";
  OpenKeyedFile(file, 0, kCustomerRecordSize, kCustomerRecordSize);
  for (const CustomerRecord& written : {hyperlink, quoted}) {
    CustomerRecord back = BlankCustomer();
    std::string key = AccountKey(FieldText(written.accountNumber));
    ASSERT_EQ(ReadCustomer("EQ", 0, back, key), 0);
    // Compares the full memory of both records, so padding, flags and reserved bytes must match as
    // well as the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&back), sizeof back),
              std::string(reinterpret_cast<const char*>(&written), sizeof written))
        << FieldText(written.accountNumber) << " comes back byte for byte";
  }
  CloseKeyedFile(file);
}

TEST_F(RoundTripTest, ChartsOfAnEmptyDirectoryExportWithoutCreatingFiles) {
  const Exports exports = ExportAll();
  EXPECT_EQ(exports.zones,
            "lowPrefix,highPrefix,groundZone,threeDaySelectZone,secondDayAirZone,nextDayAirZone\r\n");
  EXPECT_EQ(exports.canadianZones, "lowPrefix,highPrefix,zone\r\n");
  // The first line end is also the last two characters of the text, so no customer row follows the
  // header.
  EXPECT_EQ(exports.customers.find("\r\n"), exports.customers.size() - 2) << "the header alone";
  // Unlike the other exports, the rates have rows even without a chart: zone 2 at weight 1 and the
  // letter of zone 89 both appear with 0.00.
  EXPECT_NE(exports.rates.find("\r\n2,1,0.00\r\n"), std::string::npos);
  EXPECT_NE(exports.rates.find("\r\n89,LTR,0.00\r\n"), std::string::npos);
  // Looking for a chart that does not exist must not leave an empty file behind.
  EXPECT_TRUE(Snapshot().empty()) << "nothing created";
}

}  // namespace
}  // namespace shiptab

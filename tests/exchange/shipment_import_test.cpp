// The import of shipments as a table of cases: good rows of each kind
// (looked-up zone, given zone, residential, COD, declared value, letter,
// oversize, ACCOUNT, empty reference, a Canadian address, accented text)
// with the entry stored and the charge told; each refusal with its line
// and reason, every file of the directory unchanged after it; --skip-bad
// with its three outcomes; the default reference given and moved on; the
// import beside an open desk and refused during a finalisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/desk_lock.h"
#include "desk/entry_files.h"
#include "desk/reference_number.h"
#include "desk/shipment_entry.h"
#include "desk/chart_reading.h"
#include "exchange/shipment_import.h"
#include "exchange_fixture.h"
#include "support/entries.h"

namespace shiptab {
namespace {

// The tests feed CSV text to ImportShipments and compare three things: the outcome it returns, the
// log read back through the keyed file, and snapshots of the directory's files. SetUp puts down
// charts, settings, two customers, one log entry and one history entry, and the expected zones,
// charges and refusals depend on that data. Import runs the import, Log and Logged reopen the log
// to see what was stored, and Changed compares two snapshots. Within a test the imports share one
// directory, so entries and the default reference carry over from one import to the next and
// references must differ.
const std::string kHeader = "REFERENCE,COMPANY,NAME,ADDRESS,CITY,STATE,ZIP,RESDEL,ZONE,LBS,OS,VALUE,COD,ACCOUNT,CHARGE\r\n";
// Fifteen fields, as many as kHeader has; the 5 is the weight in LBS, and RESDEL and ZONE before
// it are empty. With the sample charts this row costs 8.75, a figure that returns in several
// totals below.
const std::string kGoodRow = "A1,ACME,,1 MAIN ST,SPRINGFIELD,IL,62701,,,5,,,,,\r\n";

class ShipmentImportTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    WriteSampleCharts();
    // The settings are read, changed in one value and written back whole as record 1, so the other
    // settings keep what they had. 1045 is the number the first empty reference must receive.
    ShipperSettings settings = ReadSettings();
    SetDefaultReference(settings, 1045);
    FixedRecordFile(kSettingsFileName, sizeof settings).Write(1, &settings);
    // ACME01 has a zone (3) and the residential flag, which a row naming it takes over. NOZONE has
    // zone 0, which counts as no zone, so its ZIP 62701 is looked up and gives 8.
    WriteCustomers({Customer("ACME01", "PAT SMITH", "ACME SUPPLY", "IL", "60601", 3, true),
                    Customer("NOZONE", "JO LEE", "LEE CO", "IL", "62701", 0, false)});
    // L100 and H200 exist so that a row using either reference is refused, one because of the log
    // and the other because of the history. L100 also makes every count of the log start at 1.
    WriteEntries(kLogFileName, &CreateLogFile, {AddressedEntry("L100", "ON", "THE LOG")});
    WriteEntries(kHistoryFileName, &CreateHistoryFile, {AddressedEntry("H200", "IN", "THE HISTORY")});
  }

  // Creates a keyed file and fills it through the record manager, one insertion per entry under
  // its reference. It returns void because the ASSERT macros leave the function with a plain
  // return; a failed one ends this helper but not the SetUp that called it.
  static void WriteEntries(const char* name, void (*create)(std::string&), std::vector<ShipmentEntry> entries) {
    // The create function takes a non-const string reference, so the name is copied into a string
    // of its own.
    std::string file = name;
    create(file);
    ASSERT_EQ(RecordManagerStatus, 0);
    OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
    for (ShipmentEntry& e : entries) {
      // The key is the reference as the record holds it, padding included, not the trimmed text
      // that FieldText gives.
      std::string key = RawText(e.REFERENCE);
      InsertRecord(file, kReferenceKey, e, key, kShipmentEntrySize);
      ASSERT_EQ(RecordManagerStatus, 0);
    }
    CloseKeyedFile(file);
  }

  // The log's entries in reference order.
  static std::vector<ShipmentEntry> Log() {
    std::vector<ShipmentEntry> entries;
    std::string file = kLogFileName;
    OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
    ShipmentEntry e = BlankEntry();
    std::string key(11, ' ');
    // "LO" fetches the entry with the lowest reference and "NX" the one after the last fetched. A
    // nonzero status ends the loop, so the end of the file and a read error both stop it, and an
    // empty log gives an empty vector.
    for (GetByKeyword(file, kReferenceKey, e, key, "", "LO"); RecordManagerStatus == 0;
         GetByKeyword(file, kReferenceKey, e, key, "", "NX"))
      entries.push_back(e);
    CloseKeyedFile(file);
    return entries;
  }

  // Reads the log afresh on each call, so it sees what the import left on disk. A missing
  // reference is recorded with ADD_FAILURE, since ASSERT cannot be used in a function that returns
  // a value; the blank entry returned lets the caller go on to its own checks.
  static ShipmentEntry Logged(const std::string& reference) {
    for (const ShipmentEntry& e : Log())
      if (FieldText(e.REFERENCE) == reference) return e;
    ADD_FAILURE() << "no entry " << reference << " in the log";
    return BlankEntry();
  }

  // The files whose bytes differ between two snapshots, by name; the lock
  // file of the data directory, made by the first program to lock it, aside.
  static std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                          const std::map<std::string, std::string>& after) {
    std::vector<std::string> names;
    // First pass: files that are new or whose bytes differ. The lock file is skipped here because
    // the import itself may create it.
    for (const auto& [name, bytes] : after) {
      if (name == kDeskLockFileName) continue;
      const auto was = before.find(name);
      if (was == before.end() || was->second != bytes) names.push_back(name);
    }
    // Second pass: files that have gone. With A and B before, and a changed A and a new C after,
    // the result is A, C, B.
    for (const auto& [name, bytes] : before)
      if (!after.count(name)) names.push_back(name);
    return names;
  }

  // The CSV text is passed in directly; "orders.csv" is the name that the closing refusal line
  // repeats.
  static ShipmentImportOutcome Import(const std::string& csv, bool skipBad = false) {
    ShipmentImportOptions options;
    options.skipBad = skipBad;
    return ImportShipments("orders.csv", csv, options);
  }
};

TEST_F(ShipmentImportTest, GoodRowsOfEachKindAreStoredAsTheFormStoresThemAndCharged) {
  // The expected numbers are those stored in the entry, which can differ from what is charged: A7
  // keeps LBS 10 although it is charged as 25 pounds. For A8 the RESDEL and ZONE columns are
  // empty, and the 1 and 3 come from the customer.
  const struct {
    const char* name;
    std::string row;  // in the columns of kHeader
    std::string reference;
    int zone, resdel, lbs;
    std::string charges;  // as told
  } cases[] = {
      {"zone looked up from the ZIP", kGoodRow, "A1", 8, 0, 5, "8.75"},
      {"zone given", "A2,ACME,,1 MAIN ST,SPRINGFIELD,IL,62701,,22,5,,,,,\r\n", "A2", 22, 0, 5, "22.75"},
      {"residential", "A3,ACME,,1 MAIN ST,NEW YORK,NY,10001,Y,,2,,,,,\r\n", "A3", 4, 1, 2, "6.05"},
      {"COD", "A4,ACME,,1 MAIN ST,SPRINGFIELD,IL,62701,,,1,,,25.00,,\r\n", "A4", 8, 0, 1, "12.65"},
      {"declared value", "A5,ACME,,1 MAIN ST,SPRINGFIELD,IL,62701,,,1,,250.00,,,\r\n", "A5", 8, 0, 1, "8.75"},
      {"letter", "A6,ACME,,1 MAIN ST,SPRINGFIELD,IL,62701,,22,99,,,,,\r\n", "A6", 22, 0, 99, "10.00"},
      {"oversize charged as 25 pounds", "A7,ACME,,1 MAIN ST,SPRINGFIELD,IL,62701,,,10,Y,,,,\r\n", "A7", 8, 0, 10,
       "11.75"},
      {"ACCOUNT fills address, residential and zone", "A8,,,,,,,,,10,,,,acme01,\r\n", "A8", 3, 1, 10, "6.25"},
      {"ACCOUNT without a zone: looked up", "A9,,,,,,,,,5,,,,NOZONE,\r\n", "A9", 8, 0, 5, "8.75"},
      {"empty reference takes the default reference", ",ACME,,1 MAIN ST,SPRINGFIELD,IL,62701,,,5,,,,,\r\n",
       "1045", 8, 0, 5, "8.75"},
      {"Canadian address", "A10,ACME,,1 BAY ST,TORONTO,ontario,m5v 2t6,,,3,,,,,\r\n", "A10", 52, 0, 3, "52.45"},
      {"CHARGE is recomputed", "A11,ACME,,1 MAIN ST,SPRINGFIELD,IL,62701,,,5,,,,,999.99\r\n", "A11", 8, 0, 5,
       "8.75"},
  };
  // The log is not reset between cases. Each row brings a reference of its own, and the one
  // without takes 1045.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShipmentImportOutcome out = Import(kHeader + c.row);
    ASSERT_TRUE(out.failure.ok()) << out.failure.message();
    EXPECT_EQ(out.result, ShipmentImportOutcome::Result::kAll);
    EXPECT_EQ(out.refusals, std::vector<std::string>{});
    // Guards the index below: reading lines[0] of an empty vector would be undefined. The first
    // line alone is compared, because a row that takes the default reference adds a second line
    // naming it.
    ASSERT_FALSE(out.lines.empty());
    EXPECT_EQ(out.lines[0], "1 shipment added to the log, charges " + c.charges);
    const ShipmentEntry e = Logged(c.reference);
    EXPECT_EQ(e.ZONE.get(), c.zone);
    EXPECT_EQ(e.RESDEL.get(), c.resdel);
    EXPECT_EQ(e.LBS.get(), c.lbs);
    // A new entry belongs to no pickup and has no ship date. INSTRUCTIONS, a column kHeader lacks,
    // must hold twenty blanks rather than zero bytes, hence RawText and not FieldText.
    EXPECT_EQ(e.PICKUPRECORD.get(), 0);
    EXPECT_EQ(e.SHIPDATE.get(), 0);
    EXPECT_EQ(RawText(e.INSTRUCTIONS), std::string(20, ' '));
  }
  // The row gave "acme01" in small letters and no address, so this also shows that the account is
  // found whatever its case.
  EXPECT_EQ(FieldText(Logged("A8").COMPANY), "ACME SUPPLY");
  EXPECT_EQ(FieldText(Logged("A8").ZIP), "60601");
  EXPECT_EQ(FieldText(Logged("A10").STATE), "ONTARIO");
  EXPECT_EQ(FieldText(Logged("A10").ZIP), "M5V 2T6");
  EXPECT_EQ(Logged("A4").COD.get(), Cents(2500));
  EXPECT_EQ(Logged("A7").OS.get(), 1);
}

// This header has fewer columns than kHeader, adds INSTRUCTIONS and ends its lines with a bare
// line feed. Small accented letters are raised before they are stored: UTF-8 C3 A9 (é) becomes
// byte 90 (É), and C3 BC (ü) becomes 9A (Ü).
TEST_F(ShipmentImportTest, TextIsStoredInCapitalsAccentedLettersToo) {
  const ShipmentImportOutcome out =
      Import("REFERENCE,COMPANY,NAME,ADDRESS,CITY,STATE,ZIP,LBS,INSTRUCTIONS\n"
             "c1,Caf\xC3\xA9 M\xC3\xBCller,ren\xC3\xA9,1 rue,dayton,oh,45402,2,leave at door\n");
  ASSERT_EQ(out.result, ShipmentImportOutcome::Result::kAll) << out.failure.message();
  const ShipmentEntry e = Logged("C1");
  EXPECT_EQ(FieldText(e.COMPANY), "CAF\x90 M\x9aLLER");
  EXPECT_EQ(FieldText(e.NAME), "REN\x90");
  EXPECT_EQ(FieldText(e.CITY), "DAYTON");
  EXPECT_EQ(FieldText(e.STATE), "OH");
  EXPECT_EQ(FieldText(e.INSTRUCTIONS), "LEAVE AT DOOR");
}

TEST_F(ShipmentImportTest, EachRefusalNamesItsLineAndNothingIsWritten) {
  const std::string good = kGoodRow;
  // Some neighbouring cases fail at different checks. Weight 100 is outside 1 to 99, while 85 is
  // inside it but is neither 1 to 70 nor 99. Zone 13 is no zone at all, while 5 is one without a
  // letter rate. "a1" collides with A1 because references are compared in capitals. The quoted
  // line break makes its row run over two lines, and the refusal names the first.
  const struct {
    const char* name;
    std::string csv;
    std::vector<std::string> refusals;  // without the closing line
  } cases[] = {
      {"ZIP not in the zone chart", kHeader + good + "B1,ACME,,1 MAIN ST,X,IL,00123,,,5,,,,,\n",
       {"line 3, ZIP: ZIP 00123 is not in the zone chart"}},
      {"weight 0", kHeader + good + "B1,ACME,,1 MAIN ST,X,IL,62701,,,0,,,,,\n",
       {"line 3, LBS: 0 is not between 1 and 99"}},
      {"weight 100", kHeader + good + "B1,ACME,,1 MAIN ST,X,IL,62701,,,100,,,,,\n",
       {"line 3, LBS: 100 is not between 1 and 99"}},
      {"weight 85", kHeader + good + "B1,ACME,,1 MAIN ST,X,IL,62701,,,85,,,,,\n",
       {"line 3, LBS: 85 pounds: the weight is 1 to 70, or 99 for a UPS letter"}},
      {"letter in a zone without a letter rate", kHeader + good + "B1,ACME,,1 MAIN ST,X,IL,62701,,5,99,,,,,\n",
       {"line 3, ZONE: zone 5 is not correct for a UPS letter (12, 14, 15, 16, 22, 24, 25, 26, 87, 88 or 89)"}},
      {"zone that is no UPS zone", kHeader + good + "B1,ACME,,1 MAIN ST,X,IL,62701,,13,5,,,,,\n",
       {"line 3, ZONE: 13 is not a UPS zone"}},
      {"bad state", kHeader + good + "B1,ACME,,1 MAIN ST,X,XX,62701,,,5,,,,,\n",
       {"line 3, STATE: \"XX\" is not a US state code (a Canadian province is written out)"}},
      {"unknown account", kHeader + good + "B1,,,,,,,,,5,,,,NOBODY,\n",
       {"line 3, ACCOUNT: account NOBODY is not in the customer database"}},
      {"duplicate in the file", kHeader + good + "a1,ACME,,1 MAIN ST,X,IL,62701,,,5,,,,,\n",
       {"line 3, REFERENCE: reference A1 is on line 2 already"}},
      {"reference in the log", kHeader + good + "L100,ACME,,1 MAIN ST,X,IL,62701,,,5,,,,,\n",
       {"line 3, REFERENCE: reference L100 is already in the log"}},
      {"reference in the history", kHeader + good + "H200,ACME,,1 MAIN ST,X,IL,62701,,,5,,,,,\n",
       {"line 3, REFERENCE: reference H200 is already in the shipping history"}},
      {"text too long", kHeader + good + "B1," + std::string(31, 'A') + ",,1 MAIN ST,X,IL,62701,,,5,,,,,\n",
       {"line 3, COMPANY: longer than 30 characters"}},
      {"a character outside the code page", kHeader + good + "B1,ACME \xE2\x82\xAC,,1 MAIN ST,X,IL,62701,,,5,,,,,\n",
       {"line 3, COMPANY: U+20AC EURO SIGN is not in code page 437"}},
      {"a line break in a field", kHeader + good + "B1,ACME,,\"1 MAIN\nST\",X,IL,62701,,,5,,,,,\n",
       {"line 3, ADDRESS: U+000A LINE FEED (LF) is not in code page 437"}},
      {"parts of a cent", kHeader + good + "B1,ACME,,1 MAIN ST,X,IL,62701,,,5,,,12.345,,\n",
       {"line 3, COD: 12.3450 has parts of a cent"}},
      {"no address and no account", kHeader + good + "B1,,,,,IL,62701,,,5,,,,,\n",
       {"line 3, COMPANY: a company or a name is needed (or the ACCOUNT of a customer)",
        "line 3, ADDRESS: an address is needed", "line 3, CITY: a city is needed"}},
      {"a row of another shape", kHeader + good + "B1,ACME\n",
       {"line 3: 2 fields where the first row has 15"}},
      {"no LBS column", "REFERENCE,ACCOUNT\nA1,ACME01\n", {"line 1: missing column \"LBS\""}},
      {"an unknown column", "REFERENCE,ACCOUNT,LBS,WEIGHT\nA1,ACME01,5,5\n",
       {"line 1: unknown column \"WEIGHT\"", "line 1: the columns may be " + [] {
          // The list is built from ShipmentColumns(), so the expected message follows when a
          // column is added or moved.
          std::string list;
          for (const std::string& c : ShipmentColumns()) list += (list.empty() ? "" : ",") + c;
          return list;
        }()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a change is reported under the case that made it.
    const auto before = Snapshot();
    const ShipmentImportOutcome out = Import(c.csv);
    EXPECT_TRUE(out.failure.ok()) << out.failure.message();
    EXPECT_EQ(out.result, ShipmentImportOutcome::Result::kNone);
    EXPECT_EQ(ShipmentExitStatus(out), 1);
    std::vector<std::string> expected = c.refusals;
    // Counts lines, not reasons: the row without an address has three reasons and still closes
    // with "1 line refused".
    expected.push_back("orders.csv: 1 line refused; nothing was written");
    EXPECT_EQ(out.refusals, expected);
    EXPECT_EQ(out.lines, std::vector<std::string>{});
    EXPECT_EQ(Changed(before, Snapshot()), std::vector<std::string>{}) << "a refused import changed these";
  }
  // Only L100 from SetUp is left, after all the cases.
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(ShipmentImportTest, SkipBadImportsTheGoodRowsAndTheExitStatusTellsTheOutcomes) {
  const std::string bad = "B1,ACME,,1 MAIN ST,X,IL,00123,,,5,,,,,\n";
  // The bad row stands between two good ones, so the import must go on after it. The charges are
  // 8.75 for A1 and 4.15 for A2, together 12.90, and the log grows from 1 entry to 3.
  ShipmentImportOutcome some = Import(kHeader + kGoodRow + bad + "A2,ACME,,1 MAIN ST,X,IL,10001,,,1,,,,,\n", true);
  EXPECT_EQ(some.result, ShipmentImportOutcome::Result::kSome);
  EXPECT_EQ(ShipmentExitStatus(some), 3);
  EXPECT_EQ(some.refusals, (std::vector<std::string>{"line 3, ZIP: ZIP 00123 is not in the zone chart",
                                                     "orders.csv: 1 line refused and not imported"}));
  EXPECT_EQ(some.lines, std::vector<std::string>{"2 shipments added to the log, charges 12.90"});
  EXPECT_EQ(Log().size(), 3u);

  // With no good row left, skipping gives the same exit status as a plain refusal, 1, and the log
  // stays at 3. Status 3 is for a partial import and 0 for a complete one.
  const ShipmentImportOutcome none = Import(kHeader + bad, true);
  EXPECT_EQ(ShipmentExitStatus(none), 1);
  EXPECT_EQ(Log().size(), 3u);

  const ShipmentImportOutcome all = Import(kHeader + "A3,ACME,,1 MAIN ST,X,IL,62701,,,5,,,,,\n", true);
  EXPECT_EQ(ShipmentExitStatus(all), 0);
  EXPECT_EQ(Log().size(), 4u);
}

TEST_F(ShipmentImportTest, EmptyReferencesTakeTheDefaultReferenceWhichMovesOnAsTheFormsSaveMovesIt) {
  const std::string row = ",ACME,,1 MAIN ST,X,IL,62701,,,5,,,,,\n";
  // 1045 and 1046 given; the row that names 1047 moves the number on too.
  ShipmentImportOutcome out = Import(kHeader + row + row + "1047,ACME,,1 MAIN ST,X,IL,62701,,,5,,,,,\n" + row);
  ASSERT_EQ(out.result, ShipmentImportOutcome::Result::kAll) << out.failure.message();
  // The second line tells the numbers the import gave, with neighbours joined to a range. 1047 is
  // absent because the row named it itself; the last row then takes 1048, and the next default is
  // 1049.
  EXPECT_EQ(out.lines, (std::vector<std::string>{"4 shipments added to the log, charges 35.00",
                                                 "references given: 1045 to 1046, 1048"}));
  EXPECT_EQ(DefaultReference(ReadSettings()), 1049);
  // Refused: nothing written and the number stays.
  out = Import(kHeader + row + "L100,ACME,,1 MAIN ST,X,IL,62701,,,5,,,,,\n");
  // The first row would have taken 1049, but L100 refuses the import, so the number is not used
  // up.
  EXPECT_EQ(out.result, ShipmentImportOutcome::Result::kNone);
  EXPECT_EQ(DefaultReference(ReadSettings()), 1049);
  // A number given already is refused by name.
  ShipperSettings settings = ReadSettings();
  // Sets the number back to 1046, which the first import stored. The clash must be refused rather
  // than passed over for the next free number, and the message says where the number came from,
  // since the row itself shows none.
  SetDefaultReference(settings, 1046);
  FixedRecordFile(kSettingsFileName, sizeof settings).Write(1, &settings);
  out = Import(kHeader + row);
  EXPECT_EQ(out.refusals.at(0), "line 2, REFERENCE: reference 1046 (the default reference given) is already in the log");
}

TEST_F(ShipmentImportTest, RunsBesideAnOpenDeskAndIsRefusedDuringAFinalisation) {
  {
    DeskLock desk;  // a desk that has the log open
    ASSERT_EQ(desk.HoldShared(), DeskLock::Result::kTaken);
    // A shared hold does not keep the import out. The inner block ends that hold before the
    // exclusive one is asked for below.
    const ShipmentImportOutcome out = Import(kHeader + kGoodRow);
    EXPECT_EQ(out.result, ShipmentImportOutcome::Result::kAll) << out.failure.message();
  }
  DeskLock finalisation;  // a desk finalising its pickup has the directory to itself
  ASSERT_EQ(finalisation.TryExclusive(), DeskLock::Result::kTaken);
  const auto before = Snapshot();
  const ShipmentImportOutcome out = Import(kHeader + "A2,ACME,,1 MAIN ST,X,IL,62701,,,5,,,,,\n");
  EXPECT_EQ(out.result, ShipmentImportOutcome::Result::kNone);
  // The lock is reported through failure, with a message for the user, and not as a refusal of
  // some line.
  EXPECT_TRUE(out.failure.Is(Status::Code::kLocked));
  EXPECT_EQ(out.failure.message(),
            "A pickup is being finalized at another desk. Try again when the finalization has ended. "
            "Nothing was imported.");
  EXPECT_EQ(Changed(before, Snapshot()), std::vector<std::string>{});
}

// Has no ZONE column, so the zones come from the ZIP or the customer. The three rows show a named
// reference, an empty one that receives 1045, and a row with only a weight and an account. One
// given number is told in the singular, "reference given".
TEST_F(ShipmentImportTest, TheExampleOfTheReadmeImports) {
  const ShipmentImportOutcome out = Import(
      "REFERENCE,COMPANY,NAME,ADDRESS,CITY,STATE,ZIP,RESDEL,LBS,COD,INSTRUCTIONS,ACCOUNT\n"
      "WEB-4711,M\xC3\xBCller Bakery,Anna M\xC3\xBCller,12 Elm Street,Dayton,OH,45402,Y,12,,,\n"
      ",Acme Tools,,400 Main Street,Springfield,IL,62701,N,3,45.00,Call first,\n"
      "WEB-4713,,,,,,,,5,,,ACME01\n");
  ASSERT_EQ(out.result, ShipmentImportOutcome::Result::kAll) << out.failure.message();
  EXPECT_EQ(out.lines, (std::vector<std::string>{"3 shipments added to the log, charges 30.00",
                                                 "reference given: 1045"}));
  EXPECT_EQ(FieldText(Logged("WEB-4711").COMPANY), "M\x9aLLER BAKERY");
  EXPECT_EQ(FieldText(Logged("1045").INSTRUCTIONS), "CALL FIRST");
}

// The cases stand on both sides of the first separator: 1.00 has none and 2,418.65 has one. In
// -1,000.00 the sign must not count as a digit, or a comma could land in the wrong place.
TEST(GroupedMoney, PutsSeparatorsBetweenThousands) {
  EXPECT_EQ(GroupedMoney(0), "0.00");
  EXPECT_EQ(GroupedMoney(Cents(241865)), "2,418.65");
  EXPECT_EQ(GroupedMoney(Cents(100)), "1.00");
  EXPECT_EQ(GroupedMoney(Cents(123456789)), "1,234,567.89");
  EXPECT_EQ(GroupedMoney(-Cents(100000)), "-1,000.00");
}

}  // namespace
}  // namespace shiptab

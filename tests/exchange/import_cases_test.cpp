// The table of import cases: good files of every kind, each kind of refusal
// with the line it names, quoting and line-break cases, characters outside
// the code page; after a refusal every file of the directory is unchanged
// byte for byte, and nothing is created.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/exports.h"
#include "exchange/imports.h"
#include "exchange_fixture.h"
#include "records/bulk_protocol.h"
#include "records/record_manager_call.h"
#include "records/record_manager_status.h"
#include "records/keyword_layer.h"
#include "recmgr/in_process_transport.h"

namespace shiptab {
namespace {

// Runs the four CSV imports over a table of inputs and compares both parts of each outcome
// exactly: whether anything was written, and the lines told. Each table row gets its own directory
// holding sample charts and one customer, A1, and for a refusal a snapshot from before the import
// is compared with one after it. Later tests cover what the table cannot: a directory with no data
// files, a missing CSV, a record manager that fails part-way, and stored values read back through
// the customer export. The enumerators let a table row name its import as plain data, which Import
// turns into the call.
enum class Kind { kRates, kZones, kCanadianZones, kCustomers };

// There is no default label, so a compiler that warns about unhandled enumerators will point here
// when Kind grows. The return after the switch covers only a value outside the enumerators.
ImportOutcome Import(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::kRates: return ImportRates(path);
    case Kind::kZones: return ImportZones(path);
    case Kind::kCanadianZones: return ImportCanadianZones(path);
    case Kind::kCustomers: return ImportCustomers(path);
  }
  return {};
}

// Ends in CRLF, while many rows appended to it end in a bare LF, so those customer cases also
// cover mixed line endings. It must stay defined above kCases, which copies it while being
// initialised; within one file such objects are initialised in order of definition.
const std::string kCustomerHeader =
    "accountNumber,receiverName,receiverCompany,address,city,state,zipCode,phoneNumber,zone,"
    "residential\r\n";

// The text is written to rates.csv whatever the kind, which is why refusals of zone charts and
// customers also close with a line that starts "rates.csv:".
struct ImportCase {
  const char* name;
  Kind kind;
  std::string csv;
  // False also makes the test compare the directory before and after the import.
  bool written;
  std::vector<std::string> lines;  // exactly what the import tells
};

std::string ManyZoneRows(int n) {
  std::string rows = "lowPrefix,highPrefix,groundZone,threeDaySelectZone,secondDayAirZone,nextDayAirZone\n";
  for (int i = 0; i < n; ++i) rows += std::to_string(i) + "," + std::to_string(i) + ",2,32,12,22\n";
  return rows;
}

// `n` customers of zone 13 (no UPS zone), each refused, and what is told:
// the first 20 lines refused, then how many more.
std::string BadCustomers(int n) {
  std::string rows = kCustomerHeader;
  // The account numbers differ, so the zone is the one thing wrong with each row and no duplicate
  // refusal mixes in.
  for (int i = 0; i < n; ++i) rows += "C" + std::to_string(i) + ",A,B,C,D,IL,62701,,13,Y\n";
  return rows;
}
// Usable for n of 2 or more, because the closing line has a fixed plural and a single refusal is
// told as "1 line refused".
std::vector<std::string> BadCustomersTold(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < std::min(n, 20); ++i) lines.push_back("line " + std::to_string(i + 2) + ", zone: 13 is not a UPS zone");
  // 20 refusals add no such line, 21 give "... and 1 more line refused", and 3000 give "... and
  // 2980 more lines refused".
  if (n > 20) lines.push_back("... and " + std::to_string(n - 20) + (n == 21 ? " more line refused" : " more lines refused"));
  lines.push_back("rates.csv: " + std::to_string(n) + " lines refused; nothing was written");
  return lines;
}

const ImportCase kCases[] = {
    // ---- good files ----
    {"rates of one zone and a letter rate", Kind::kRates,
     "zone,weight,charge\r\n2,1,7.25\r\n2,2,7.5\r\n12,ltr,9.10\r\n12,70,88\r\n", true,
     {"2 rates for zone 2", "1 rate and the letter rate for zone 12"}},
    {"rates with the columns in another order", Kind::kRates, "charge,weight,zone\n7.25,1,89\n",
     true, {"1 rate for zone 89"}},
    {"US zone chart", Kind::kZones,
     "lowPrefix,highPrefix,groundZone,threeDaySelectZone,secondDayAirZone,nextDayAirZone\n"
     "004,005,2,32,12,22\n6,99,3,0,0,0\n",
     true, {"2 rows of the US zone chart written, rows 3 to 192 left empty"}},
    {"US zone chart of 192 rows", Kind::kZones, ManyZoneRows(192), true,
     {"192 rows of the US zone chart written"}},
    {"Canadian zone chart, prefixes upper-cased", Kind::kCanadianZones,
     "lowPrefix,highPrefix,zone\nm5a,m5z,52\n,,0\nV6A,V6Z,87\n", true,
     {"3 rows of the Canadian zone chart written, rows 4 to 168 left empty"}},
    {"customers added and updated", Kind::kCustomers,
     kCustomerHeader + "C100,jo lee,lee & co,2 elm st,dayton,OH,45402,,2,Y\r\n"
                       "A1,PAT SMITH,SMITH SUPPLY,1 MAIN ST,CHICAGO,IL,60601,,3,N\r\n",
     true, {"1 customer added, 1 updated"}},
    {"customer fields with commas, quotes and a province", Kind::kCustomers,
     kCustomerHeader +
         "\"B,2\",\"O'NEIL \"\"BIG\"\" JIM\",\"MAPLE, LEAF\",1 BAY ST,TORONTO,ONTARIO,M5V 2T6,"
         "4165551212,51,N\n",
     true, {"1 customer added, 0 updated"}},
    {"customer with accented letters of the code page", Kind::kCustomers,
     kCustomerHeader + "C7,Ren\xC3\xA9 M\xC3\xBCller,CAF\xC3\x89 \xC2\xA3,1 RUE,QU\xC3\x89" "BEC,QUEBEC,G1A 0A1,,87,N\n",
     true, {"1 customer added, 0 updated"}},
    {"customers on file unchanged", Kind::kCustomers,
     kCustomerHeader + "A1,PAT SMITH,SMITH SUPPLY,1 MAIN ST,SPRINGFIELD,IL,62701,,2,Y\n", true,
     {"0 customers added, 0 updated, 1 unchanged"}},

    // ---- the file as a whole ----
    {"empty file", Kind::kRates, "", false,
     {"line 1: the file is empty; the first row must name the columns zone,weight,charge",
      "rates.csv: 1 line refused; nothing was written"}},
    {"wrong columns", Kind::kRates, "zone,pounds,charge\n2,1,7.25\n", false,
     {"line 1: unknown column \"pounds\"", "line 1: missing column \"weight\"",
      "line 1: the first row must name the columns zone,weight,charge",
      "rates.csv: 1 line refused; nothing was written"}},
    {"a quote mark out of place", Kind::kRates, "zone,weight,charge\n2,1,7.25\n2,2,7\"50\n", false,
     {"line 3: a quote mark out of place (a field holding quote marks must be quoted, with each "
      "quote mark inside it doubled)",
      "rates.csv: not read as CSV; nothing was written"}},
    {"a quoted field left open", Kind::kCustomers, kCustomerHeader + "A9,\"OPEN,X\n", false,
     {"line 2: a quoted field is not closed", "rates.csv: not read as CSV; nothing was written"}},

    // ---- rates ----
    {"every kind of bad rate row", Kind::kRates,
     "zone,weight,charge\n"
     "2,1,7.25\n"
     "13,1,7.25\n"
     "2,71,7.25\n"
     "2,2,1000.00\n"
     "2,3,$7.25\n"
     "2,LTR,7.25\n"
     "2,1,8.00\n"
     "2,4\n"
     "2,5,-1.00\n",
     false,
     {"line 3, zone: 13 is not a UPS zone with a rate chart",
      "line 4, weight: 71 is not between 1 and 70",
      "line 5, charge: 1000.00 is not between 0.00 and 999.99",
      "line 6, charge: \"$7.25\" is not an amount (write it as 1234.50)",
      "line 7, weight: zone 2 has no letter rate",
      "line 8, weight: zone 2 weight 1 is given on line 2 already",
      "line 9: 2 fields where the first row has 3",
      "line 10, charge: -1.00 is not between 0.00 and 999.99",
      "rates.csv: 8 lines refused; nothing was written"}},
    {"a letter rate given twice", Kind::kRates, "zone,weight,charge\n22,LTR,15\n22,ltr,16\n", false,
     {"line 3, weight: the letter rate of zone 22 is given on line 2 already",
      "rates.csv: 1 line refused; nothing was written"}},

    // ---- zone charts ----
    {"bad US zone rows", Kind::kZones,
     "lowPrefix,highPrefix,groundZone,threeDaySelectZone,secondDayAirZone,nextDayAirZone\n"
     "100,099,2,32,12,22\n"
     "100,199,12,32,12,22\n"
     "100,199,2,33,13,23\n"
     "1000,0,2,32,12,22\n",
     false,
     {"line 2, highPrefix: the range 100 to 099 is empty (low prefix above high prefix)",
      "line 3, groundZone: 12 is not a Ground zone (2 to 8, or 0 for none)",
      "line 4, secondDayAirZone: 13 is not a 2nd Day Air zone (12 to 16, or 0 for none)",
      "line 4, nextDayAirZone: 23 is not a Next Day Air zone (22 to 26, or 0 for none)",
      "line 5, lowPrefix: 1000 is not between 0 and 999",
      "rates.csv: 4 lines refused; nothing was written"}},
    {"a US chart of 193 rows", Kind::kZones, ManyZoneRows(193), false,
     {"line 194: the US zone chart holds 192 rows; this is row 193",
      "rates.csv: 1 line refused; nothing was written"}},
    {"bad Canadian rows", Kind::kCanadianZones,
     "lowPrefix,highPrefix,zone\nM5AX,M5Z,52\nM5A,M5Z,5\nM5Z,M5A,52\n", false,
     {"line 2, lowPrefix: longer than 3 characters",
      "line 3, zone: 5 is not a Canadian zone (51 to 54, 87 to 89, or 0 for none)",
      "line 4, highPrefix: the range M5Z to M5A is empty (low prefix above high prefix)",
      "rates.csv: 3 lines refused; nothing was written"}},

    // ---- customers ----
    {"every kind of bad customer row", Kind::kCustomers,
     kCustomerHeader +
         "C1,A,B,C,D,XX,62701,,2,Y\n"
         "C2,A,B,C,D,IL,6270,,2,Y\n"
         "C3,A,B,C,D,ONTARIO,62701,,51,N\n"
         "C4,A,B,C,ABCDEFGHIJKLMNOPQRS,IL,62701,,2,Y\n"
         "C5,A,B,C,D,IL,62701,,13,Y\n"
         "C6,A,B,C,D,IL,62701,,2,maybe\n"
         ",A,B,C,D,IL,62701,,2,Y\n"
         "C7,A,B,C,D,,62701,,2,Y\n"
         "C8,A,B,C,D,IL,,,2,Y\n"
         "C1234567890123456,A,B,C,D,IL,62701,,2,Y\n"
         "C9,A,B,C,D,IL,62701,12345678901,2,Y\n",
     false,
     {"line 2, state: \"XX\" is not a US state code (a Canadian province is written out)",
      "line 3, zipCode: \"6270\" is not a five-digit ZIP code",
      "line 4, zipCode: \"62701\" is not a Canadian postal code (A9A 9A9)",
      "line 5, city: longer than 18 characters",
      "line 6, zone: 13 is not a UPS zone",
      "line 7, residential: \"maybe\" is not Y or N",
      "line 8, accountNumber: an account number is needed",
      "line 9, state: a state is needed (a US state code, or a Canadian province written out)",
      "line 10, zipCode: a ZIP code is needed",
      "line 11, accountNumber: longer than 15 characters",
      "line 12, phoneNumber: longer than 10 characters",
      "rates.csv: 11 lines refused; nothing was written"}},
    {"duplicate account numbers, told with both lines", Kind::kCustomers,
     kCustomerHeader + "C1,A,B,C,D,IL,62701,,2,Y\nC2,A,B,C,D,IL,62701,,2,Y\nc1,E,F,G,H,OH,45402,,3,N\n",
     false,
     {"line 4, accountNumber: account number C1 is on line 2 already",
      "rates.csv: 1 line refused; nothing was written"}},
    {"characters outside the code page, by name", Kind::kCustomers,
     kCustomerHeader + "C1,A,PRICE \xE2\x82\xAC" "5,C,D,IL,62701,,2,Y\n"
                       "C2,O\xE2\x80\x99NEIL,B,C,D,IL,62701,,2,Y\n"
                       "C3,\xC3\x80LA,B,C,D,IL,62701,,2,Y\n"
                       "C4,CAF\xC9,B,C,D,IL,62701,,2,Y\n",
     false,
     {"line 2, receiverCompany: U+20AC EURO SIGN is not in code page 437",
      "line 3, receiverName: U+2019 RIGHT SINGLE QUOTATION MARK is not in code page 437",
      "line 4, receiverName: U+00C0 LATIN CAPITAL LETTER A WITH GRAVE is not in code page 437",
      "line 5, receiverName: byte 0xC9 is not UTF-8",
      "rates.csv: 4 lines refused; nothing was written"}},
    {"20 lines refused, every one told", Kind::kCustomers, BadCustomers(20), false, BadCustomersTold(20)},
    {"21 lines refused", Kind::kCustomers, BadCustomers(21), false, BadCustomersTold(21)},
    {"3000 lines refused, the first 20 told", Kind::kCustomers, BadCustomers(3000), false,
     BadCustomersTold(3000)},
    {"a line break inside a quoted field, and the lines after it", Kind::kCustomers,
     kCustomerHeader + "C1,A,B,\"12 MAIN ST\r\nSUITE 4\",D,IL,62701,,2,Y\r\n"
                       "C2,A,B,C,D,IL,62701,,2,Y\r\n"
                       "C3,A,B,C,D,IL,62701,,13,Y\r\n",
     false,
     {"line 2, address: U+000D CARRIAGE RETURN (CR) is not in code page 437",
      "line 5, zone: 13 is not a UPS zone",
      "rates.csv: 2 lines refused; nothing was written"}},
};

class ImportCasesTest : public ExchangeTest {};

// All cases share one test body. A failed EXPECT lets the remaining cases run, while a failed
// ASSERT ends the whole loop; the trace with the case name tells which row was at fault.
TEST_F(ImportCasesTest, EachCaseWritesAsToldOrLeavesEveryFileAsItWas) {
  for (const ImportCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps records written by an accepted import from changing a
    // later count, for example turning "added" into "updated".
    LeaveDirectory();
    EnterNewDirectory();
    WriteSampleCharts();
    // The update and unchanged cases depend on this record: a row for A1 with another address and
    // zone counts as updated, one with the same values as unchanged.
    WriteCustomers({Customer("A1", "PAT SMITH", "SMITH SUPPLY", "IL", "62701", 2, true)});
    WriteText("rates.csv", c.csv);
    // Taken after rates.csv is written, so the CSV itself is in both snapshots and must also come
    // through a refusal unchanged.
    const auto before = Snapshot();

    const ImportOutcome outcome = Import(c.kind, "rates.csv");
    EXPECT_EQ(outcome.written, c.written);
    // Compares the whole list, so the order of the messages and the absence of extra ones are
    // checked too.
    EXPECT_EQ(outcome.lines, c.lines);
    if (!c.written) {
      const auto after = Snapshot();
      // Equal sizes alone would miss one file created while another is removed; the loop below
      // catches that by looking up each earlier name.
      EXPECT_EQ(after.size(), before.size()) << "a file was created or removed";
      for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        // Has to be an ASSERT, because the next line dereferences the iterator.
        ASSERT_NE(it, after.end()) << name << " is gone";
        // Comparing inside EXPECT_TRUE keeps a failure from printing the full bytes of both files,
        // as EXPECT_EQ would.
        EXPECT_TRUE(it->second == bytes) << name << " changed";
      }
    }
  }
}

// No charts or customers are set up here, so an import that created its data file before checking
// the rows would be caught.
TEST_F(ImportCasesTest, RefusedImportIntoAnEmptyDirectoryCreatesNothing) {
  WriteText("bad.csv", "zone,weight,charge\n2,1,x\n");
  EXPECT_FALSE(ImportRates("bad.csv").written);
  // Reuses the same file name, so a single count at the end covers both refused imports.
  WriteText("bad.csv", kCustomerHeader + "C1,A,B,C,D,XX,62701,,2,Y\n");
  EXPECT_FALSE(ImportCustomers("bad.csv").written);
  const auto files = Snapshot();
  EXPECT_EQ(files.size(), 1u) << "only bad.csv should be there";
}

// A file that cannot be opened gives one line only, without the closing "nothing was written" line
// of a refusal. The end of the text is the system's own wording for the error, so the expectation
// depends on the platform's message.
TEST_F(ImportCasesTest, MissingFileIsTold) {
  const ImportOutcome outcome = ImportZones("nowhere.csv");
  EXPECT_FALSE(outcome.written);
  ASSERT_EQ(outcome.lines.size(), 1u);
  EXPECT_EQ(outcome.lines[0], "cannot read nowhere.csv: No such file or directory");
}

// The in-process record manager without the insert of several records (so
// each customer is one request), refusing the third customer insert.
class ThirdInsertRefused : public RecordManagerTransport {
 public:
  int16_t Call(int16_t operation, uint8_t* positionBlock, void* data, uint16_t& dataLength,
               uint8_t* keyBuffer, uint8_t keyLength, int16_t keyNumber) override {
    // Refusing the bulk operation here keeps it from reaching the inner transport, where it would
    // bypass the count below.
    if (operation == rm_bulk::kInsertMany) return rm_status::kInvalidOperation;
    // The count goes up only for single inserts, since && stops at any other operation. It covers
    // every such insert through this object, whichever file it is for, and only the third is
    // refused; a fourth would be passed on. The refused request never reaches the inner transport.
    if (operation == rm_op::kInsert && ++inserts_ == 3) return rm_status::kDiskFull;
    return inner_.Call(operation, positionBlock, data, dataLength, keyBuffer, keyLength, keyNumber);
  }

 private:
  InProcessTransport inner_;
  int inserts_ = 0;
};

// A customer import the record manager refuses part-way writes nothing: the
// customers before the refused one are undone with it.
TEST_F(ImportCasesTest, ACustomerImportRefusedPartWayWritesNothing) {
  // C0 goes in through the ordinary transport first, so a customer file with content exists and
  // the undo is checked against real records, not just an absent file.
  WriteText("one.csv", kCustomerHeader + "C0,A,B,C,D,IL,62701,,2,Y\n");
  ASSERT_TRUE(ImportCustomers("one.csv").written);
  const auto before = Snapshot();
  // Installed only after C0 is stored, so the count starts with the second import: C1 and C2 are
  // accepted and C3 is refused.
  seams_.UseRecordManager(std::make_unique<ThirdInsertRefused>());
  WriteText("many.csv", kCustomerHeader + "C1,A,B,C,D,IL,62701,,2,Y\nC2,A,B,C,D,IL,62701,,2,Y\n"
                                          "C3,A,B,C,D,IL,62701,,2,Y\nC4,A,B,C,D,IL,62701,,2,Y\n");
  const ImportOutcome outcome = ImportCustomers("many.csv");
  EXPECT_FALSE(outcome.written);
  // Guards the index below; the wording of the first line is left unchecked.
  ASSERT_EQ(outcome.lines.size(), 2u);
  EXPECT_EQ(outcome.lines[1],
            "line 4: the record manager refused customer C3 (status 18); nothing was written");
  seams_.UseRecordManager(std::make_unique<InProcessTransport>());
  WriteText("many.csv", "");
  auto after = Snapshot();
  // many.csv was written after the first snapshot, so it has to be left out of the comparison.
  after.erase("many.csv");
  auto expected = before;
  expected.erase("many.csv");
  EXPECT_EQ(after, expected) << "every file as it was before the import";
}

// Text from a spreadsheet: accented letters are stored as capitals where
// the code page has them (as the screens store a to z), and a phone number
// written with separators around its ten digits is taken as those digits.
TEST_F(ImportCasesTest, AccentedLettersAreUpperCasedAndPhoneNumbersTakeTheirDigits) {
  // The literals break after an escape when the next letter is e or b, which would otherwise be
  // read as part of the hex number.
  WriteText("c.csv", kCustomerHeader +
                         "C1,Ren\xC3\xA9" "e M\xC3\xBCller,Caf\xC3\xA9 \xC3\xA2me,1 rue,Qu\xC3\xA9" "bec,QUEBEC,"
                         "G1A 0A1,(404) 555-0100,87,N\n"
                         "C2,A,B,C,D,IL,62701,404.555.0100,2,N\n"
                         "C3,A,B,C,D,IL,62701,555-0100,2,N\n");
  ASSERT_TRUE(ImportCustomers("c.csv").written);
  // The export gives UTF-8 again, so the expected texts below are UTF-8 bytes and not code page
  // bytes.
  const std::string csv = Exported(ExportCustomers);
  EXPECT_NE(csv.find("C1,REN\xC3\x89" "E M\xC3\x9C" "LLER,CAF\xC3\x89 \xC3\xA2ME,1 RUE,QU\xC3\x89" "BEC,QUEBEC,G1A 0A1,"
                     "4045550100,87,N"),
            std::string::npos)
      << csv << "(\xC3\xA2 has no capital in the code page and stays)";
  EXPECT_NE(csv.find("C2,A,B,C,D,IL,62701,4045550100,2,N"), std::string::npos) << csv;
  // Seven digits are not taken as a full number: "555-0100" fits in ten characters as typed and
  // keeps its hyphen.
  EXPECT_NE(csv.find("C3,A,B,C,D,IL,62701,555-0100,2,N"), std::string::npos) << csv;

  // All three miss the rule of exactly ten digits plus separators, so the text is measured as
  // typed, and 13 or 15 characters are too long for the field.
  const struct {
    const char* phone;
    const char* refusal;
  } refused[] = {
      {"(404) 555-01001", "line 2, phoneNumber: longer than 10 characters"},     // eleven digits
      {"CALL 4045550100", "line 2, phoneNumber: longer than 10 characters"},     // not only separators
      {"(404) 555-010", "line 2, phoneNumber: longer than 10 characters"},       // nine digits
  };
  for (const auto& c : refused) {
    WriteText("bad.csv", kCustomerHeader + "C9,A,B,C,D,IL,62701," + c.phone + ",2,N\n");
    const ImportOutcome outcome = ImportCustomers("bad.csv");
    EXPECT_FALSE(outcome.written) << c.phone;
    // Stops before lines[0] would be read from an empty list.
    ASSERT_FALSE(outcome.lines.empty()) << c.phone;
    EXPECT_EQ(outcome.lines[0], c.refusal) << c.phone;
  }
}

}  // namespace
}  // namespace shiptab

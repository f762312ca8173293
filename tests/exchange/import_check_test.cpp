// The import check: the header row bound to the expected columns in any
// order, and each data row's values taken or refused with line and column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/csv_reader.h"
#include "exchange/import_check.h"

namespace shiptab {
namespace {

// Checks the two steps between parsed CSV and imported values. ColumnLayout binds the header row
// to a list of expected columns, and RowValues then reads a data row by a column's index in that
// list, not by its place in the file. The layout has to be bound before rows are read through it.
// Layout and rows add their refusals to one ImportReport, so the messages come out in the order of
// the calls.
const std::vector<std::string> kColumns = {"zone", "weight", "charge"};

TEST(ColumnLayout, BindsColumnsInAnyOrder) {
  const CsvReadResult csv = ParseCsv("charge,zone,weight\n7.25,2,1\n");
  ImportReport report;
  ColumnLayout layout;
  ASSERT_TRUE(layout.Bind(csv.rows[0], kColumns, report));
  EXPECT_TRUE(report.ok());
  RowValues row(csv.rows[1], layout, report);
  // Index 0 is zone in kColumns, although the file has it second.
  EXPECT_EQ(row.Number(0, 2, 89), 2);
  EXPECT_EQ(row.Number(1, 1, 70), 1);
  // Amounts are whole numbers of ten-thousandths, so 7.25 reads as 72500.
  EXPECT_EQ(row.Money(2, 0, 9999999), 72500);
  EXPECT_TRUE(row.ok());
}

TEST(ColumnLayout, TellsMissingUnknownAndRepeatedColumns) {
  const CsvReadResult csv = ParseCsv("\n\nzone,Weight,zone,price\n");
  ImportReport report;
  ColumnLayout layout;
  EXPECT_FALSE(layout.Bind(csv.rows[0], kColumns, report));
  EXPECT_EQ(report.messages(),
            (std::vector<std::string>{"line 3: unknown column \"Weight\"",
                                      "line 3: column \"zone\" appears twice",
                                      "line 3: unknown column \"price\"",
                                      "line 3: missing column \"weight\"",
                                      "line 3: missing column \"charge\"",
                                      "line 3: the first row must name the columns zone,weight,charge"}));
}

TEST(RowValues, RefusesEachBadValueWithLineAndColumn) {
  const CsvReadResult csv = ParseCsv(
      "zone,weight,charge\n"
      "2,1,7.25\n"
      "x,71,7.2.5\n"
      "2,1\n"
      "\"3\",\"\n\",1\n"
      "4,5,1000.00\n");
  ASSERT_TRUE(csv.ok()) << csv.error;
  ImportReport report;
  ColumnLayout layout;
  ASSERT_TRUE(layout.Bind(csv.rows[0], kColumns, report));
  int good = 0;
  for (size_t i = 1; i < csv.rows.size(); ++i) {
    RowValues row(csv.rows[i], layout, report);
    row.Number(0, 2, 89);
    row.Number(1, 1, 70);
    row.Money(2, 0, 9999900);
    if (row.ok()) ++good;
  }
  EXPECT_EQ(good, 1);
  EXPECT_EQ(report.messages(),
            (std::vector<std::string>{
                "line 3, zone: \"x\" is not a whole number",
                "line 3, weight: 71 is not between 1 and 70",
                "line 3, charge: \"7.2.5\" is not an amount (write it as 1234.50)",
                "line 4: 2 fields where the first row has 3",
                "line 5, weight: \"\n\" is not a whole number",
                "line 7, charge: 1000.00 is not between 0.00 and 999.99",
            }));
  // Six messages on four lines: 3, 4, 5 and 7.
  EXPECT_EQ(report.refusedLines(), 4);
}

TEST(RowValues, TextInTheCodePageCutAtItsFieldLength) {
  const CsvReadResult csv = ParseCsv(
      "name\n"
      "caf\xC3\xA9 royal   \n"
      "ABCDEFGHIJK\n"
      "\"EURO \xE2\x82\xAC\"\n");
  ImportReport report;
  ColumnLayout layout;
  ASSERT_TRUE(layout.Bind(csv.rows[0], {"name"}, report));
  RowValues upper(csv.rows[1], layout, report);
  // Ten characters fit although the UTF-8 text has eleven bytes before the blanks, so length is
  // measured in code page characters.
  EXPECT_EQ(upper.Text(0, 10, TextCase::kUpper), "CAF\x90 ROYAL");  // trailing blanks do not count; é is É
  RowValues asGiven(csv.rows[1], layout, report);
  EXPECT_EQ(asGiven.Text(0, 10, TextCase::kAsGiven), "caf\x82 royal");
  RowValues tooLong(csv.rows[2], layout, report);
  // Eleven letters for a field of ten are refused and give an empty text, not a shortened one.
  EXPECT_EQ(tooLong.Text(0, 10, TextCase::kUpper), "");
  RowValues euro(csv.rows[3], layout, report);
  EXPECT_EQ(euro.Text(0, 10, TextCase::kUpper), "");
  EXPECT_EQ(report.messages(),
            (std::vector<std::string>{"line 3, name: longer than 10 characters",
                                      "line 4, name: U+20AC EURO SIGN is not in code page 437"}));
}

}  // namespace
}  // namespace shiptab

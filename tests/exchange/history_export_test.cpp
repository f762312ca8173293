// The history export of a finalised day: the pickup finalised on the script
// console as the operator does it, then its history exported; the charges
// of the exported entries add up to the revenue the printed manifest shows
// and the bill stores. Also the filters of the history and bill exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desk/julian_date.h"
#include "desk/mask_format.h"
#include "exchange/csv_reader.h"
#include "exchange/exports.h"
#include "exchange/value_formats.h"
#include "print/finalisation.h"
#include "support/end_of_day_fixture.h"

namespace shiptab {
namespace {

// Runs the history and bill exports into memory, reads the CSV back with the reader and compares
// single columns with what was stored. The first test takes a day's log through finalisation, so
// that the exported charges can be held against the bill and the printed manifest. The filter test
// writes history and bills directly, and the last test takes the record manager away. kPickup is
// the pickup record number under which the finalised day is filed.
constexpr int32_t kPickup = 12345678;

// Runs one export and returns its CSV text. An empty problem text means success. The stream is
// closed before the buffer is copied, since only a flush or close brings buffer and size up to
// date.
std::string Exported(const std::function<ExportProblem(CsvWriter&)>& run) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  CsvWriter writer(out);
  EXPECT_EQ(run(writer), "");
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// The value of column `name` in every data row of a CSV export.
std::vector<std::string> Column(const std::string& csv, const std::string& name) {
  const CsvReadResult parsed = ParseCsv(csv);
  EXPECT_TRUE(parsed.ok()) << parsed.error;
  std::vector<std::string> values;
  // Without a header row there is nothing to look the name up in.
  if (parsed.rows.empty()) return values;
  const auto& header = parsed.rows[0].fields;
  const size_t at = std::find(header.begin(), header.end(), name) - header.begin();
  EXPECT_LT(at, header.size()) << name;
  // Starts at 1 to pass over the header. EXPECT_LT does not stop the function, so a name that is
  // not in the header gets here with `at` equal to the header size; at() then throws for a row of
  // that width instead of reading past its end.
  for (size_t i = 1; i < parsed.rows.size(); ++i) values.push_back(parsed.rows[i].fields.at(at));
  return values;
}

// Each amount goes through ParseMoney, so the sum also shows that the exported money text can be
// read back.
Currency Sum(const std::vector<std::string>& amounts) {
  Currency total = 0;
  for (const std::string& text : amounts) {
    Currency amount = 0;
    std::string reason;
    EXPECT_TRUE(ParseMoney(text, amount, reason)) << reason;
    total += amount;
  }
  return total;
}

// A day with every kind of charge: letters, residential, oversize, COD,
// declared value, call tag, Ground Track.
std::vector<ShipmentEntry> Day() {
  // The order matters: day[i] is entry D(i+1), and the test picks its expected values by the same
  // index. The third argument is the weight, so D1 comes back with 99 in LBS.
  std::vector<ShipmentEntry> day = {Package("D1", 12, 99), Package("D2", 2, 5), Package("D3", 3, 10),
                                    Package("D4", 22, 99), Package("D5", 2, 70), Package("D6", 87, 99),
                                    Package("D7", 3, 1)};
  day[1].RESDEL = 1;
  day[1].COD = Dollars(30.00);
  day[2].OS = 1;
  day[2].VALUE = Dollars(450.00);
  day[3].RESDEL = 1;
  day[3].CALLTAG = 1;
  day[4].GROUNDTRAC = 1;
  day[4].VALUE = Dollars(200.50);
  day[6].CALLTAG = 1;
  day[6].GROUNDTRAC = 1;
  // The comma and the quote marks force the export to quote this field and double the marks inside
  // it.
  SetFieldText(day[6].INSTRUCTIONS, "AT DOOR, \"BACK\"");
  return day;
}

class HistoryExportTest : public EndOfDayTest {};

TEST_F(HistoryExportTest, ChargesOfAFinalisedDayAddUpToTheManifestRevenue) {
  WriteLog(Day());
  StartProgram(EndOfDaySettings(), {2, 3});
  // The answer has to be waiting before the manifest is printed, because the test gets no turn
  // again until that call returns.
  script().Type("Y");
  PrintManifestOfCurrentPickup(state, "06-14-2024");
  CloseAllKeyedFiles();
  const std::vector<BillingRecord> bills = Bills();
  ASSERT_EQ(bills.size(), 1u) << "the day was finalised";
  const Currency revenue = bills[0].amount.get();
  // With a revenue of zero, an export whose charges were all zero would agree with the bill and
  // prove nothing.
  ASSERT_GT(revenue, 0);
  const std::string printed = Printed();
  // Builds the whole revenue line with its label and padding, so a bare number elsewhere on the
  // manifest cannot satisfy the search.
  EXPECT_NE(printed.find(FormatWithMask("   UPS TOTAL REVENUE   #######.##", Money(revenue))),
            std::string::npos)
      << "the manifest shows the revenue the bill stores";

  ExportFilter filter;
  filter.pickup = kPickup;
  const std::string history = Exported([&](CsvWriter& out) { return ExportHistory(filter, out); });
  EXPECT_EQ(Column(history, "REFERENCE"),
            (std::vector<std::string>{"D1", "D2", "D3", "D4", "D5", "D6", "D7"}));
  EXPECT_EQ(Sum(Column(history, "CHARGE")), revenue);
  // A loop over an empty column would pass without checking anything; the seven references
  // compared above rule that out.
  for (const std::string& date : Column(history, "SHIPDATE")) EXPECT_EQ(date, "2024-06-14");
  for (const std::string& pickup : Column(history, "PICKUPRECORD")) EXPECT_EQ(pickup, "12345678");
  EXPECT_EQ(Column(history, "INSTRUCTIONS")[6], "AT DOOR, \"BACK\"");
  EXPECT_EQ(Column(history, "RESDEL")[1], "Y");
  EXPECT_EQ(Column(history, "COD")[1], "30.00");
  EXPECT_EQ(Column(history, "LBS")[0], "99");

  const std::string billsCsv = Exported([&](CsvWriter& out) { return ExportBills(ExportFilter{}, out); });
  EXPECT_EQ(billsCsv, "pickupRecord,shipDate,amount\r\n12345678,2024-06-14," + FormatMoney(revenue) + "\r\n");
}

TEST_F(HistoryExportTest, FiltersByPickupAndShippingDate) {
  // A day number, so adding p gives the following dates without calendar arithmetic.
  const int32_t june10 = JulianDayNumber({2024, 6, 10});
  std::vector<ShipmentEntry> history;
  std::vector<BillingRecord> bills;
  // Makes pickups 100 to 103, shipped on 10 to 13 June, each with three entries and one bill.
  // Entry P2-0 thus belongs to pickup 102 of 12 June.
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 3; ++i) {
      ShipmentEntry e = Package("P" + std::to_string(p) + "-" + std::to_string(i), 2, 1 + i);
      e.PICKUPRECORD = 100 + p;
      e.SHIPDATE = june10 + p;
      history.push_back(e);
    }
    BillingRecord b{};
    b.pickupRecord = 100 + p;
    b.shipDate = june10 + p;
    b.amount = Dollars(10.0 * (p + 1));
    bills.push_back(b);
  }
  WriteHistory(history);
  WriteBills(bills);
  StartProgram(EndOfDaySettings(), {2});
  CloseAllKeyedFiles();

  const struct {
    const char* name;
    // An unset value sets no limit. Both dates are inclusive: from june10 + 2 still yields pickup
    // 102, and up to june10 still yields 100. All the limits given must hold together, so pickup
    // 101 of 11 June is not found from 12 June on.
    std::optional<int32_t> from, to, pickup;
    std::vector<std::string> references;
    std::vector<std::string> billed;
  } cases[] = {
      {"all", {}, {}, {}, {"P0-0", "P0-1", "P0-2", "P1-0", "P1-1", "P1-2", "P2-0", "P2-1", "P2-2",
                           "P3-0", "P3-1", "P3-2"}, {"100", "101", "102", "103"}},
      {"one pickup", {}, {}, 102, {"P2-0", "P2-1", "P2-2"}, {"102"}},
      {"a pickup that is not there", {}, {}, 200, {}, {}},
      {"from a date", june10 + 2, {}, {}, {"P2-0", "P2-1", "P2-2", "P3-0", "P3-1", "P3-2"}, {"102", "103"}},
      {"up to a date", {}, june10, {}, {"P0-0", "P0-1", "P0-2"}, {"100"}},
      {"a range", june10 + 1, june10 + 2, {}, {"P1-0", "P1-1", "P1-2", "P2-0", "P2-1", "P2-2"}, {"101", "102"}},
      {"a pickup outside the range", june10 + 2, {}, 101, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled by position, so the order from, to, pickup has to match the members of ExportFilter.
    ExportFilter filter{c.from, c.to, c.pickup};
    EXPECT_EQ(Column(Exported([&](CsvWriter& out) { return ExportHistory(filter, out); }), "REFERENCE"),
              c.references);
    EXPECT_EQ(Column(Exported([&](CsvWriter& out) { return ExportBills(filter, out); }), "pickupRecord"),
              c.billed);
  }
}

TEST_F(HistoryExportTest, WithoutRecordManagerTheExportSaysSo) {
  WriteHistory({Package("A1", 2, 1)});
  // Closes the files while the record manager that opened them can still be reached.
  CloseAllKeyedFiles();
  seams_.UseTransport(nullptr);
  // With the test's own transport gone, the socket path must lead nowhere, or a record manager
  // running on the user's machine might answer.
  setenv("SHIPTAB_RECMGR_SOCKET", (dir_ / "no-such" / "recmgr.sock").c_str(), 1);
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  CsvWriter writer(out);
  EXPECT_EQ(ExportHistory(ExportFilter{}, writer),
            "no record manager answers (start it with recmgr); nothing was read from upshist.dat");
  // The stream still uses the buffer until it is closed, so the free has to come second.
  std::fclose(out);
  std::free(buffer);
}

}  // namespace
}  // namespace shiptab

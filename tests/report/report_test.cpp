// The owner's report of a small history with known sums, read back as text
// and from its PDF (pdftotext -layout): the totals and table rows agree
// with each other, with the sums worked out by hand, and with the sums of
// the CSV export of the same period. Also the empty period, entries
// without a shipping date, and the open log counted as shipped today.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "desk/entry_files.h"
#include "desk/julian_date.h"
#include "exchange/csv_reader.h"
#include "exchange/exchange_fixture.h"
#include "exchange/exports.h"
#include "exchange/value_formats.h"
#include "platform/clock.h"
#include "report/owner_report.h"
#include "report/report_pdf.h"
#include "report/report_tables.h"
#include "report/report_text.h"
#include "support/entries.h"
#include "support/pdf_text.h"

namespace shiptab {
namespace {

// Writes entries with known charges into real keyed files, gathers them with GatherReport and
// checks the figures as numbers, as text and as lines of the PDF. History supplies the nine
// entries that the expected text, the export comparison and the bar cases share, so changing one
// of them moves sums in several tests. File names are relative to the fixture's working directory,
// and the sample charts have to be there before anything is charged. Days are Julian day numbers
// throughout, with 0 for no date.
int32_t Day(int year, int month, int day) { return JulianDayNumber(CalendarDate{year, month, day}); }

// One line of a sample table; 99 pounds stands for a letter, and day 0 for an entry without a
// shipping date.
struct Shipped {
  const char* reference;
  const char* company;
  int zone;
  int pounds;
  int32_t day;
};

class ReportTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    WriteSampleCharts();
  }

  static ShipmentEntry Entry(const Shipped& s) {
    ShipmentEntry e = AddressedEntry(s.reference, "PAT SMITH", s.company);
    e.ZONE = static_cast<int16_t>(s.zone);
    e.LBS = static_cast<int16_t>(s.pounds);
    e.SHIPDATE = s.day;
    // The pickup record follows from the day: entries of one day share a number between 1000 and
    // 1099.
    e.PICKUPRECORD = 1000 + s.day % 100;
    return e;
  }

  static void WriteEntries(const char* name, const std::vector<ShipmentEntry>& entries) {
    std::string file = name;
    if (std::string(name) == kLogFileName) CreateLogFile(file); else CreateHistoryFile(file);
    ASSERT_EQ(RecordManagerStatus, 0);
    OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
    ASSERT_EQ(RecordManagerStatus, 0);
    for (ShipmentEntry e : entries) {
      // Takes the field at its full fixed width and does not look for a terminating null.
      std::string key(e.REFERENCE, sizeof e.REFERENCE);
      InsertRecord(file, kReferenceKey, e, key, kShipmentEntrySize);
      ASSERT_EQ(RecordManagerStatus, 0) << FieldText(e.REFERENCE);
    }
    CloseKeyedFile(file);
  }

  // Four days of March 2026 with every kind of charge, and one entry after
  // them. Charges (sample charts: zone z, w pounds z + 0.15 w dollars):
  //   H1  ground 2, 5 lb, residential           2.75 + 1.75        =  4.50
  //   H2  ground 3, 10 lb oversize, COD 30.00   (25 lb) 6.75 + 4.50 = 11.25
  //   H3  letter, zone 22                       10.00
  //   H4  2nd Day Air 12, 2 lb, value 250.00    12.30 + 2 x 0.30   = 12.90
  //   H5  Canada 52, 4 lb, call tag             52.60 + 2.25       = 54.85
  //   H6  3 Day Select 33, 1 lb, Ground Track   33.15 + 0.50       = 33.65
  //   H7  Next Day Air 24, 70 lb, residential (no surcharge), COD 12.34
  //                                             34.50 + 4.50       = 39.00
  //   H8  letter, zone 87 (Canada)              11.00
  //   H9  ground 5, 1 lb, on 03-20              5.15
  static std::vector<ShipmentEntry> History() {
    // H3 and H8 carry 99 pounds and so count as letters. H9 lies fifteen days after the others,
    // outside the March report but inside the longer ranges.
    const Shipped shipped[] = {
        {"H1", "ACME", 2, 5, Day(2026, 3, 2)},   {"H2", "BOLT", 3, 10, Day(2026, 3, 2)},
        {"H3", "ACME", 22, 99, Day(2026, 3, 2)}, {"H4", "CRANE", 12, 2, Day(2026, 3, 3)},
        {"H5", "BOLT", 52, 4, Day(2026, 3, 3)},  {"H6", "ACME", 33, 1, Day(2026, 3, 5)},
        {"H7", "DELTA", 24, 70, Day(2026, 3, 5)}, {"H8", "CRANE", 87, 99, Day(2026, 3, 5)},
        {"H9", "ACME", 5, 1, Day(2026, 3, 20)},
    };
    std::vector<ShipmentEntry> entries;
    for (const Shipped& s : shipped) entries.push_back(Entry(s));
    // The options are set by position, entries[0] being H1, so a row added in the middle of the
    // table would move them to other entries.
    entries[0].RESDEL = 1;
    entries[1].OS = 1;
    entries[1].COD = Cents(3000);
    entries[3].VALUE = Cents(25000);
    entries[4].CALLTAG = 1;
    entries[5].GROUNDTRAC = 1;
    entries[6].RESDEL = 1;
    entries[6].COD = Cents(1234);
    return entries;
  }

  // A failed result is reported as a test failure and replaced by empty figures, so that the
  // caller can go on without reading a value that is not there.
  static ReportFigures Gather(const ReportRequest& request) {
    Result<ReportFigures> figures = GatherReport(request);
    EXPECT_TRUE(figures.ok()) << figures.status().message();
    return figures.ok() ? *figures : ReportFigures{};
  }

  // The PDF's text, every run of blanks made one, empty lines left out.
  std::vector<std::string> PdfLines(const ReportFigures& figures) {
    const Result<std::string> pdf = RenderReportPdf(figures);
    EXPECT_TRUE(pdf.ok()) << pdf.status().message();
    // A failed rendering writes an empty file, so the tools below never read a PDF left by an
    // earlier call.
    WriteText("report.pdf", pdf.ok() ? *pdf : "");
    pages_ = PdfPageCount("report.pdf");
    return Squeezed(CommandOutput("/usr/bin/pdftotext -layout report.pdf -"));
  }

  static std::vector<std::string> Squeezed(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line, word;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      // Splitting into words and joining them with one blank undoes the column padding: a row of
      // Ground, 2, 0, 15.75 and 8.9% becomes "Ground 2 0 15.75 8.9%".
      std::string squeezed;
      while (words >> word) squeezed += (squeezed.empty() ? "" : " ") + word;
      if (!squeezed.empty()) lines.push_back(squeezed);
    }
    return lines;
  }

  // Asks for a whole line, so a total found inside a longer line does not count.
  static bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  int pages_ = 0;
};

// The sums come from H1 to H8. By day they are 25.75 + 67.75 + 0.00 + 83.65 = 177.15. The average
// leaves the letters out of both sides: 177.15 less 21.00 is 156.15, over 6 packages 26.025, shown
// as 26.03. COD is 30.00 + 12.34, and H1 and H7 are the 2 residential packages of 6. Each share is
// rounded by itself, so the rows add up to 100.1 while the total reads 100.0. BOLT leads with
// 11.25 + 54.85 = 66.10.
const char kMarchReport[] =
    "Shipping report\n"
    "================================================================================\n"
    "Shipper                       ACME WIDGET COMPANY\n"
    "Period                        03-02-2026 to 03-05-2026 (4 days)\n"
    "Packages                      6\n"
    "Letters                       2\n"
    "Charges                       177.15\n"
    "Average charge per package    26.03\n"
    "COD collected                 42.34 on 2 pieces\n"
    "Residential share             33.3% (2 of 6 packages)\n"
    "\n"
    "Pieces and charges per day\n"
    "\n"
    "Day            Packages   Letters          Charges\n"
    "------------ ---------- --------- ----------------\n"
    "03-02-2026            2         1            25.75\n"
    "03-03-2026            2         0            67.75\n"
    "03-04-2026            0         0             0.00\n"
    "03-05-2026            2         1            83.65\n"
    "------------ ---------- --------- ----------------\n"
    "Total                 6         2           177.15\n"
    "\n"
    "Charges by service\n"
    "\n"
    "Service         Packages   Letters          Charges   Share\n"
    "------------- ---------- --------- ---------------- -------\n"
    "Ground                 2         0            15.75    8.9%\n"
    "3 Day Select           1         0            33.65   19.0%\n"
    "2nd Day Air            1         0            12.90    7.3%\n"
    "Next Day Air           1         0            39.00   22.0%\n"
    "Letters                0         2            21.00   11.9%\n"
    "Canada                 1         0            54.85   31.0%\n"
    "------------- ---------- --------- ---------------- -------\n"
    "Total                  6         2           177.15  100.0%\n"
    "\n"
    "Charges by zone\n"
    "\n"
    "  Zone   Packages   Letters          Charges\n"
    "------ ---------- --------- ----------------\n"
    "     2          1         0             4.50\n"
    "     3          1         0            11.25\n"
    "    12          1         0            12.90\n"
    "    22          0         1            10.00\n"
    "    24          1         0            39.00\n"
    "    33          1         0            33.65\n"
    "    52          1         0            54.85\n"
    "    87          0         1            11.00\n"
    "------ ---------- --------- ----------------\n"
    " Total          6         2           177.15\n"
    "\n"
    "The 4 companies with the highest charges\n"
    "\n"
    "  # Company                           Pieces          Charges\n"
    "--- ------------------------------ --------- ----------------\n"
    "  1 BOLT                                   2            66.10\n"
    "  2 ACME                                   3            48.15\n"
    "  3 DELTA                                  1            39.00\n"
    "  4 CRANE                                  2            23.90\n";

TEST_F(ReportTest, TextAndPdfHoldTheSumsOfTheHistory) {
  WriteEntries(kHistoryFileName, History());
  // The false leaves the open log out; the range takes in both of its end days, 2 and 5 March.
  const ReportFigures figures = Gather({{Day(2026, 3, 2), Day(2026, 3, 5)}, false});
  const std::string text = ReportText(figures);
  EXPECT_EQ(text, kMarchReport);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(TextColumns(line), 80u) << line;

  // The text is checked before this point, so it is tested even where the PDF tools are missing;
  // an empty answer means they are there.
  if (!WhyNoPdfTools().empty()) GTEST_SKIP() << WhyNoPdfTools();
  const std::vector<std::string> pdf = PdfLines(figures);
  // Every line of the text form but its rules is a line of the PDF; the
  // first page heads its totals with the shipper's name and the period.
  EXPECT_TRUE(Holds(pdf, "ACME WIDGET COMPANY"));
  EXPECT_TRUE(Holds(pdf, "03-02-2026 to 03-05-2026 (4 days)"));
  for (const std::string& expected : Squeezed(text)) {
    if (expected.find_first_not_of("-= ") == std::string::npos) continue;
    if (expected.starts_with("Shipper ") || expected.starts_with("Period ")) continue;
    EXPECT_TRUE(Holds(pdf, expected)) << "not in the PDF: " << expected;
  }
  for (const char* chart : {"Pieces per day", "Charges per day", "Charges ($)", "Pieces", "Packages Letters"}) {
    // A chart's title or legend may share its line with other text, so being part of a line is
    // enough here.
    EXPECT_TRUE(Holds(pdf, chart) || std::any_of(pdf.begin(), pdf.end(), [&](const std::string& l) {
                  return l.find(chart) != std::string::npos;
                }))
        << chart;
  }
  EXPECT_NE(PdfFonts("report.pdf").find("DejaVuSans"), std::string::npos);
}

// The figures against the CSV export of the same dates: every total, and
// the sums by day, zone and company, from the CHARGE column.
TEST_F(ReportTest, EveryFigureIsASumOverTheExport) {
  WriteEntries(kHistoryFileName, History());
  // The ranges are closed, open at the end, open at both ends, and one that starts after the last
  // entry of 20 March. In that last one the export has its header alone and every sum is 0.
  for (const DayRange range : {DayRange{Day(2026, 3, 2), Day(2026, 3, 5)}, DayRange{Day(2026, 3, 3), {}},
                               DayRange{{}, {}}, DayRange{Day(2026, 3, 21), {}}}) {
    ExportFilter filter;
    filter.fromDay = range.fromDay;
    filter.toDay = range.toDay;
    const CsvReadResult csv = ParseCsv(Exported([&](CsvWriter& out) { return ExportHistory(filter, out); }));
    ASSERT_TRUE(csv.ok());
    const auto& header = csv.rows[0].fields;
    // The name has to be in the header: for a missing one this gives header.size(), an index past
    // the last field.
    auto column = [&](const char* name) { return std::find(header.begin(), header.end(), name) - header.begin(); };
    PieceTotals all;
    Currency cod = 0;
    std::map<int, Currency> byZone;
    std::map<std::string, Currency> byCompany;
    std::map<std::string, Currency> byDay;
    for (size_t r = 1; r < csv.rows.size(); ++r) {
      const auto& f = csv.rows[r].fields;
      Currency charge = 0, codAmount = 0;
      std::string reason;
      ASSERT_TRUE(ParseMoney(f[column("CHARGE")], charge, reason));
      ASSERT_TRUE(ParseMoney(f[column("COD")], codAmount, reason));
      ++(f[column("LBS")] == "99" ? all.letters : all.packages);
      all.charges += charge;
      cod += codAmount;
      byZone[std::stoi(f[column("ZONE")])] += charge;
      byCompany[f[column("COMPANY")]] += charge;
      byDay[f[column("SHIPDATE")]] += charge;
    }
    const ReportFigures figures = Gather({range, false});
    const std::string name = range.fromDay ? JulianToDateText(*range.fromDay) : "open";
    EXPECT_EQ(figures.all.packages, all.packages) << name;
    EXPECT_EQ(figures.all.letters, all.letters) << name;
    EXPECT_EQ(figures.all.charges, all.charges) << name;
    EXPECT_EQ(figures.codAmount, cod) << name;
    for (const auto& [zone, totals] : figures.byZone) EXPECT_EQ(totals.charges, byZone[zone]) << name << " zone " << zone;
    // The loop above covers the zones the report has; the equal count also catches a zone of the
    // export that the report left out.
    EXPECT_EQ(figures.byZone.size(), byZone.size()) << name;
    for (const CompanyTotals& c : figures.topCompanies) EXPECT_EQ(c.totals.charges, byCompany[c.company]) << c.company;
    Currency services = 0;
    for (const PieceTotals& s : figures.byService) services += s.charges;
    EXPECT_EQ(services, all.charges) << name;
    for (const BarTotals& bar : figures.bars) {
      // Looks up a bar by its first day alone, which works because these ranges are short enough
      // for one bar per day. A day without entries, such as 4 March, is not in the map and reads
      // as 0.
      CalendarDate date = DateOfJulianDay(bar.days.firstDay);
      EXPECT_EQ(bar.totals.charges, byDay[FormatIsoDate(date)]) << name << " " << FormatIsoDate(date);
    }
  }
}

TEST_F(ReportTest, AnEmptyPeriodSaysThereIsNothing) {
  WriteEntries(kHistoryFileName, History());
  const ReportFigures figures = Gather({{Day(2026, 4, 1), Day(2026, 4, 30)}, false});
  EXPECT_TRUE(figures.empty());
  EXPECT_EQ(ReportText(figures),
            "Shipping report\n"
            "================================================================================\n"
            "Shipper                       ACME WIDGET COMPANY\n"
            "Period                        04-01-2026 to 04-30-2026 (30 days)\n"
            "\n"
            "No shipments from 04-01-2026 to 04-30-2026.\n");
  if (!WhyNoPdfTools().empty()) GTEST_SKIP() << WhyNoPdfTools();
  const std::vector<std::string> pdf = PdfLines(figures);
  EXPECT_EQ(pages_, 1);
  EXPECT_TRUE(Holds(pdf, "No shipments from 04-01-2026 to 04-30-2026.")) << ::testing::PrintToString(pdf);
  // With no shipments the PDF must hold neither the charges tables nor the charts.
  for (const std::string& line : pdf) EXPECT_EQ(line.find("Charges"), std::string::npos) << line;

  // No history at all: the same, with nothing created.
  EnterNewDirectory();
  WriteSampleCharts();
  const ReportFigures none = Gather({});
  EXPECT_FALSE(none.period.has_value());
  EXPECT_NE(ReportText(none).find("No shipments in the history."), std::string::npos);
  EXPECT_FALSE(DosFileExists(kHistoryFileName));
  EXPECT_TRUE(RenderReportPdf(none).ok());
}

// An entry finalised without a valid date (SHIPDATE 0) is in the export of
// the whole history, so in the totals; it has no bar. The open log counts
// as shipped today.
TEST_F(ReportTest, UndatedEntriesAndTheOpenLog) {
  std::vector<ShipmentEntry> history = History();
  history.push_back(Entry({"H0", "ACME", 4, 2, 0}));  // 4.30
  WriteEntries(kHistoryFileName, history);
  WriteEntries(kLogFileName, {Entry({"L1", "EMBER", 6, 3, 0}), Entry({"L2", "EMBER", 14, 99, 0})});  // 6.45, 9.25
  // Today is the day of H9, so the two log entries land in the same bar as it.
  seams_.FixToday({2026, 3, 20});

  const ReportFigures all = Gather({});
  EXPECT_EQ(all.all.pieces(), 10);
  EXPECT_EQ(all.undatedPieces, 1);
  // 177.15 for H1 to H8, 5.15 for H9 and 4.30 for the undated H0, 186.60 in all; the bars below
  // hold 182.30, which is that less H0.
  EXPECT_EQ(all.all.charges, Cents(17715 + 515 + 430));
  ASSERT_TRUE(all.period.has_value());
  // The open period runs from the first to the last dated entry; the 0 of H0 must not pull its
  // start back.
  EXPECT_EQ(all.period->firstDay, Day(2026, 3, 2));
  EXPECT_EQ(all.period->lastDay, Day(2026, 3, 20));
  Currency inBars = 0;
  for (const BarTotals& bar : all.bars) inBars += bar.totals.charges;
  EXPECT_EQ(inBars, Cents(17715 + 515));
  EXPECT_NE(ReportText(all).find("Without a shipping date       1 pieces (in the totals, not by date)\n"),
            std::string::npos);

  // A range with a first day leaves out the undated H0. What remains is H9 and L1 as packages and
  // L2 as a letter: 5.15 + 6.45 + 9.25 = 20.85.
  const ReportFigures withLog = Gather({{Day(2026, 3, 20), {}}, true});
  EXPECT_EQ(withLog.all.packages, 2);
  EXPECT_EQ(withLog.all.letters, 1);
  EXPECT_EQ(withLog.all.charges, Cents(515 + 645 + 925));
  ASSERT_EQ(withLog.bars.size(), 1u);
  EXPECT_EQ(withLog.bars[0].totals.charges, Cents(515 + 645 + 925));
  // Although the log is asked for, its entries count as shipped on 20 March and fall after this
  // range. With no first day the undated H0 is in: 177.15 + 4.30 = 181.45.
  const ReportFigures logOutOfPeriod = Gather({{{}, Day(2026, 3, 19)}, true});
  EXPECT_EQ(logOutOfPeriod.all.charges, Cents(17715 + 430));
}

// One day, 91 days and three years of the same history: a bar a day, a
// week (from Monday) and a month, each holding the charges of its days.
TEST_F(ReportTest, BarsOfOneDayNinetyOneDaysAndThreeYears) {
  WriteEntries(kHistoryFileName, History());
  // The 91 days start on Monday 2 March and make 13 whole weeks, the first holding H1 to H8 and
  // not H9. In the three years March 2026 is bar 24 + 2 = 26, counted from 0, and holds H9 as
  // well: 182.30.
  const struct {
    const char* name;
    DayRange range;
    const char* heading;
    size_t bars;
    size_t busiest;  // the bar holding the first four days
    Currency busiestCharges;
  } cases[] = {
      {"one day", {Day(2026, 3, 2), Day(2026, 3, 2)}, "Day", 1, 0, Cents(2575)},
      {"91 days", {Day(2026, 3, 2), Day(2026, 5, 31)}, "Week from", 13, 0, Cents(17715)},
      {"three years", {Day(2024, 1, 1), Day(2026, 12, 31)}, "Month", 36, 26, Cents(17715 + 515)},
  };
  for (const auto& c : cases) {
    const ReportFigures figures = Gather({c.range, false});
    ASSERT_EQ(figures.bars.size(), c.bars) << c.name;
    EXPECT_EQ(figures.bars[c.busiest].totals.charges, c.busiestCharges) << c.name;
    Currency inBars = 0;
    for (const BarTotals& bar : figures.bars) inBars += bar.totals.charges;
    // Holds because every entry here is dated; an undated one would be in the total and in no bar.
    EXPECT_EQ(inBars, figures.all.charges) << c.name;
    const ReportTable table = TimeChargesTable(figures);
    EXPECT_EQ(table.columns[0].heading, c.heading) << c.name;
    EXPECT_EQ(table.rows.size(), c.bars) << c.name;
  }
}

TEST_F(ReportTest, NoRecordManagerIsTold) {
  seams_.UseTransport(nullptr);
  // The file has to exist: with no history at all GatherReport succeeds with empty figures, as the
  // empty period test shows, and there would be no read to fail.
  WriteText(kHistoryFileName, "");
  const Result<ReportFigures> figures = GatherReport({});
  ASSERT_FALSE(figures.ok());
  EXPECT_EQ(figures.status().message(),
            "no record manager answers (start it with recmgr); nothing was read from upshist.dat");
}

}  // namespace
}  // namespace shiptab

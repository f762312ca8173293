// The manifest: a sixteen-entry log against the golden printout written by
// hand (tests/fixtures/manifest_golden.py holds the derivation), the page
// and subtotal boundaries, the invalid-zone stop and the pickup record text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "printing/pdf_printout.h"
#include "print/manifest.h"
#include "support/end_of_day_fixture.h"
#include "support/pdf_text.h"

namespace shiptab {
namespace {

// Runs the manifest report over logs written for each test and checks the printed text, the
// returned revenue and the screen. A test writes its log, starts the program with settings and a
// list of zones, queues any key the report will wait for, and then calls PrintManifest; that order
// matters because the report reads the log and the script while it runs. The golden rows become
// entries through FromRow and serve both the byte comparison and the PDF comparison. The boundary
// tests compute their expected totals themselves and walk the printout line by line.
struct GoldenRow {
  const char* reference;
  const char* company;
  const char* address;
  const char* city;
  const char* state;
  const char* zip;
  int zone, lbs;
  bool residential, oversize, groundTrac, callTag;
  double cod, value;
};

// The log of the golden manifest; see manifest_golden.py for the figures.
constexpr GoldenRow kGoldenLog[] = {
    {"A01", "BAKER HARDWARE", "12 ELM ST", "SPRINGFIELD", "IL", "62701", 2, 5, false, false, false, false, 25.00, 0},
    {"A02", "CARTER FLOWERS", "45 OAK AVE", "PEORIA", "IL", "61602", 3, 10, true, true, false, false, 0, 0},
    {"A03", "DELTA INDUSTRIAL SUPPLIES INC.", "9000 NORTH INDUSTRIAL HIGHWAY", "INDIANAPOLIS", "IN", "46204",
     4, 30, false, false, true, false, 0, 250.00},
    {"A04", "EVANS BAKERY", "3 MILL RD", "GARY", "IN", "46402", 5, 2, true, false, false, true, 0, 0},
    {"A05", "FOSTER & SONS", "77 RIVER RD", "LOUISVILLE", "KY", "40202", 6, 12, false, false, false, false, 0, 100.00},
    {"A06", "GRAY CONSULTING", "500 LAKE SHORE DR", "CHICAGO", "IL", "60611", 7, 1, true, false, true, false, 10.00, 0},
    {"A07", "HILL FARMS", "RR 2 BOX 14", "AMES", "IA", "50010", 8, 70, false, false, false, false, 0, 0},
    {"A08", "IVY IMPORTS LTD", "200 KING ST W", "TORONTO", "ONTARIO", "M5V 2T6", 52, 8, false, false, false, false, 0, 0},
    {"A09", "JONES LAW OFFICE", "1 COURT SQ", "BOSTON", "MA", "02108", 22, 3, false, false, false, false, 0, 200.50},
    {"A10", "KING PUBLISHING", "350 FIFTH AVE", "NEW YORK", "NY", "10118", 22, 99, false, false, false, false, 50.00, 0},
    {"A11", "LANE MEDICAL GROUP", "88 PINE ST", "SAN FRANCISCO", "CA", "94104", 12, 4, false, false, false, true, 0, 0},
    {"A12", "MOORE RESIDENCE", "14 BIRCH LN", "DENVER", "CO", "80202", 14, 99, true, false, false, false, 0, 0},
    {"A13", "NORTHERN LIGHTS TRADING", "1055 W GEORGIA ST", "VANCOUVER", "BRITISH COLUMBIA", "V6E 3P3", 88, 6,
     false, false, false, false, 100.00, 0},
    {"A14", "OTTAWA TECHNOLOGY INC", "50 O'CONNOR ST", "OTTAWA", "ONTARIO", "K1P 6L2", 87, 99, false, false, false, false, 0, 0},
    {"A15", "PARK AVENUE DELI", "210 PARK AVE", "NEW YORK", "NY", "10017", 33, 15, false, false, true, false, 0, 0},
    {"A16", "QUINN & CO", "9 HARBOR WAY", "SEATTLE", "WA", "98101", 13, 99, false, false, false, false, 0, 0},
};

// Package supplies the entry with its reference, zone and weight; the rest of the row is laid over
// it. Dollars turns the row's amounts into the scaled integers that COD and VALUE hold.
ShipmentEntry FromRow(const GoldenRow& row) {
  ShipmentEntry e = Package(row.reference, row.zone, row.lbs);
  SetFieldText(e.NAME, "RECEIVING DEPT");
  SetFieldText(e.COMPANY, row.company);
  SetFieldText(e.ADDRESS, row.address);
  SetFieldText(e.CITY, row.city);
  SetFieldText(e.STATE, row.state);
  SetFieldText(e.ZIP, row.zip);
  e.RESDEL = row.residential ? 1 : 0;
  e.OS = row.oversize ? 1 : 0;
  e.GROUNDTRAC = row.groundTrac ? 1 : 0;
  e.CALLTAG = row.callTag ? 1 : 0;
  e.COD = Dollars(row.cod);
  e.VALUE = Dollars(row.value);
  return e;
}

// The first line where two printouts differ, for a readable failure.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = PrintedLines(expected), got = PrintedLines(actual);
  for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
    const std::string w = i < want.size() ? want[i] : "<none>";
    const std::string g = i < got.size() ? got[i] : "<none>";
    if (w != g) return "line " + std::to_string(i + 1) + "\n  expected [" + w + "]\n  printed  [" + g + "]";
  }
  return "the same lines, different bytes";
}

class ManifestTest : public EndOfDayTest {};

TEST_F(ManifestTest, GoldenManifestMatchesByteForByte) {
  std::vector<ShipmentEntry> log;
  for (const GoldenRow& row : kGoldenLog) log.push_back(FromRow(row));
  WriteLog(log);
  // The zone list leaves out 13, 14 and 87, which the golden log uses only on entries of 99
  // pounds, the weight that marks a letter.
  StartProgram(EndOfDaySettings(), {2, 3, 4, 5, 6, 7, 8, 12, 22, 33, 52, 88});

  const Currency revenue = PrintManifest(state, state.currentFileName, "06-14-2024", 12345678);

  EXPECT_EQ(revenue, Dollars(334.25));
  EXPECT_EQ(RecordManagerStatus, rm_status::kEndOfFile) << "the listing ends at the end of the log";
  const std::string golden = ReadFile(std::string(SHIPTAB_FIXTURES_DIR) + "/manifest_golden.prn");
  ASSERT_FALSE(golden.empty()) << "the golden printout is missing";
  // Compared as a plain truth value, so that a failure shows the first differing line instead of
  // two whole printouts.
  EXPECT_TRUE(Printed() == golden) << FirstDifference(golden, Printed());
  EXPECT_EQ(Printer().width(), 133) << "the width stays at 133";
}

// A printer of type 0 prints the manifest without compressed print; its PDF
// has no 80-column carriage: every line comes back whole, on as many pages
// as the Epson's PDF of the golden manifest.
TEST_F(ManifestTest, OnAnUnknownPrinterThePdfKeepsEveryLineWholeOnTheEpsonsPages) {
  // Reading a PDF back needs outside tools; where they are missing the test is skipped, not
  // failed.
  const std::string why = WhyNoPdfTools();
  if (!why.empty()) GTEST_SKIP() << why;
  std::vector<ShipmentEntry> log;
  for (const GoldenRow& row : kGoldenLog) log.push_back(FromRow(row));
  WriteLog(log);
  ShipperSettings settings = EndOfDaySettings();
  settings.printerType = 0;
  StartProgram(settings, {2, 3, 4, 5, 6, 7, 8, 12, 22, 33, 52, 88});
  PrintManifest(state, state.currentFileName, "06-14-2024", 12345678);
  const std::string printed = Printed();
  ASSERT_EQ(printed.find('\x0f'), std::string::npos) << "no compressed print on an unknown printer";

  const std::string golden = ReadFile(std::string(SHIPTAB_FIXTURES_DIR) + "/manifest_golden.prn");
  const std::string epsonPdf = (std::filesystem::current_path() / "epson.pdf").string();
  const std::string plainPdf = (std::filesystem::current_path() / "plain.pdf").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the page count below opens it.
  std::ofstream(epsonPdf, std::ios::binary) << RenderedPdf(golden, "epson");
  std::ofstream(plainPdf, std::ios::binary) << RenderedPdf(printed, "plain");
  // These pages are used twice: as the guide for reading the PDF at its pitch and as the text it
  // must give back.
  const TextPages lines = PrinterTextPages(printed);
  EXPECT_EQ(PdfPageCount(plainPdf), PdfPageCount(epsonPdf));
  EXPECT_EQ(PdfTextPagesAtTheirPitch(plainPdf, lines), lines);
  EXPECT_EQ(lines, PrinterTextPages(golden)) << "the same text as the Epson's";
}

// Index of the first line at or after `from` that contains `text`, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// A log size with the layout it must produce. The breaks are counted in detail lines from the
// start of the listing, not from the top of a page.
struct BoundaryCase {
  int entries;
  std::vector<int> pageBreaksAfter;  // detail lines after which a new page begins
  bool subtotal;
};

// Adds the parameter to the end-of-day fixture. It is a class apart from ManifestTest because
// GoogleTest does not let TEST_F and TEST_P share one suite.
class ManifestBoundaryTest : public EndOfDayTest, public ::testing::WithParamInterface<BoundaryCase> {};

// 47 entries stay just under a full page, 48 fill it and break although no detail line follows,
// and 100 reach a second break and the subtotal. The entry count becomes part of the test name, so
// it must differ between cases.
INSTANTIATE_TEST_SUITE_P(Entries, ManifestBoundaryTest,
                         ::testing::Values(BoundaryCase{47, {}, false}, BoundaryCase{48, {48}, false},
                                           BoundaryCase{100, {48, 96}, true}),
                         [](const auto& info) { return std::to_string(info.param.entries); });

TEST_P(ManifestBoundaryTest, PagesHoldFortyEightLinesAndEveryHundredItemsGetASubtotal) {
  const BoundaryCase& c = GetParam();
  {
    // Zone 2 packages of 1 to 5 pounds: charges 2.10 to 2.50.
    std::vector<ShipmentEntry> log;
    Currency sum = 0;
    for (int i = 1; i <= c.entries; ++i) {
      char reference[12];
      std::snprintf(reference, sizeof reference, "R%03d", i);
      // Weights cycle through 1 to 5: item 5 weighs 5 pounds and item 6 weighs 1 again.
      const int lbs = (i - 1) % 5 + 1;
      log.push_back(Package(reference, 2, lbs));
      // Two dollars plus ten cents a pound, in currency units: 5 pounds make 2.50. Over 100
      // entries this adds up to 230.00, over 48 to 110.10.
      sum += 2 * kCurrencyUnit + lbs * 1000;
    }
    WriteLog(log);
    ShipperSettings settings = EndOfDaySettings();
    settings.printerType = 0;  // no control lines
    StartProgram(settings, {2});

    EXPECT_EQ(PrintManifest(state, state.currentFileName, "06-14-2024", 12345678), sum);
    const std::vector<std::string> lines = PrintedLines(Printed());

    // Walk the listing: header, detail lines, page breaks, subtotal, revenue.
    int page = 1;
    // The first full-width dashed line closes the page header, so the first detail line is the one
    // after it.
    int at = FindLine(lines, std::string(133, '-'));
    ASSERT_GE(at, 0);
    size_t next = static_cast<size_t>(at) + 1;
    for (int item = 1; item <= c.entries; ++item, ++next) {
      ASSERT_LT(next, lines.size());
      char reference[12];
      std::snprintf(reference, sizeof reference, "R%03d", item);
      // An assertion that ends the test, because every later position is counted from this line.
      ASSERT_EQ(lines[next].substr(0, 4), reference) << "detail line of item " << item;
      const bool breaks = std::find(c.pageBreaksAfter.begin(), c.pageBreaksAfter.end(), item) !=
                          c.pageBreaksAfter.end();
      if (breaks) {
        ++page;
        ASSERT_EQ(lines[next + 1], "\f") << "a form feed right after item " << item;
        ASSERT_EQ(lines[next + 2], std::string(63, ' ') + "UPS SHIPPING MANIFEST");
        // The seven characters of the page mask start at offset 126 and so end at the 133rd
        // column.
        EXPECT_EQ(lines[next + 5].substr(126), FormatWithMask("PAGE ##", page));
        ASSERT_EQ(lines[next + 11], std::string(133, '-'));
        next += 11;
      }
    }
    // The subtotal equals the total revenue here, because the log ends exactly at its hundredth
    // item. The subtotal and the empty line after it take two lines.
    if (c.subtotal) {
      EXPECT_EQ(lines[next], std::string(80, ' ') + "SUB-TOTAL FOR 100 ITEMS" + std::string(15, ' ') +
                                 FormatWithMask("#######.##", Money(sum)));
      EXPECT_EQ(lines[next + 1], "");
      next += 2;
    }
    // The amount starts after 119 characters here but after 118 in the subtotal line, so the two
    // figures are not in the same column.
    EXPECT_EQ(lines[next], std::string(92, ' ') + "UPS TOTAL REVENUE" + std::string(10, ' ') +
                               FormatWithMask("#######.##", Money(sum)));
    EXPECT_EQ(lines[next + 1], "\f");
    // Searches the whole printout, so a subtotal anywhere in the 47 and 48 entry cases fails too.
    EXPECT_EQ(FindLine(lines, "SUB-TOTAL") >= 0, c.subtotal);
  }
}

TEST_F(ManifestTest, PackageWithZoneBelowTwoStopsThePrintoutWithAWarning) {
  // A2 and A3 both have a zone below 2, but A2 weighs 99 and passes as a letter. A3 at 4 pounds is
  // the one that stops the listing, and A4 is valid, to show that nothing after the stop is
  // printed.
  WriteLog({Package("A1", 2, 5), Package("A2", 1, 99), Package("A3", 0, 4), Package("A4", 3, 5)});
  StartProgram(EndOfDaySettings(), {2, 3});
  // Queued before the call because the warning box waits for it while PrintManifest is still
  // running.
  PressEnter();

  EXPECT_EQ(PrintManifest(state, state.currentFileName, "06-14-2024", 12345678), kManifestStopped);

  // The reference appears in the message with its trailing blanks, so the gap is part of the
  // expected text.
  EXPECT_TRUE(script().Saw("Reference #A3          contains an INVALID ZONE."));
  EXPECT_TRUE(script().Saw("The invalid zone must be corrected before a valid pickup record"));
  EXPECT_TRUE(script().Saw("can be generated.  Printing has been terminated!"));
  const std::vector<std::string> lines = PrintedLines(Printed());
  // The blank after the reference keeps the search from matching a longer one that begins the same
  // way.
  EXPECT_GE(FindLine(lines, "A1 "), 0);
  EXPECT_GE(FindLine(lines, "A2 "), 0) << "a letter in zone 1 does not stop the printout";
  EXPECT_EQ(FindLine(lines, "A3 "), -1) << "the stopping entry is not listed";
  EXPECT_EQ(FindLine(lines, "A4 "), -1);
  EXPECT_EQ(FindLine(lines, "UPS TOTAL REVENUE"), -1);
  // The check below indexes the last line but one, so a shorter printout has to end the test here.
  ASSERT_GE(lines.size(), 2u);
  // A stopped manifest still resets the printer and ejects the page. The P is a character of its
  // own, since it is no hex digit and ends the escape before it.
  EXPECT_EQ(lines[lines.size() - 2], "\x12\x1bP") << "normal mode";
  EXPECT_EQ(lines.back(), "\f");
}

TEST(PickupRecordText, SplitsTheNumberIntoThreeGroups) {
  // Eight digits split three, three and two: 12345678 gives 123, 456 and 78. Zero is not filled up
  // to eight digits; its text keeps only a digit at each end.
  const std::pair<int32_t, const char*> cases[] = {
      {12345678, "123 456 78"}, {10000000, "100 000 00"}, {99999999, "999 999 99"}, {0, "0   0"}};
  for (const auto& [number, text] : cases) EXPECT_EQ(PickupRecordText(number), text) << number;
}

}  // namespace
}  // namespace shiptab

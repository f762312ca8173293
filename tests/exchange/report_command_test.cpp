// `shiptab-data report` as a user runs it: its command line, and the
// program over a history served by a real record manager, its text and its
// PDF read back and compared with the CSV export of the same dates; a
// report that cannot be made leaves no file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "desk/entry_files.h"
#include "desk/julian_date.h"
#include "exchange/csv_reader.h"
#include "exchange/report_command.h"
#include "exchange/value_formats.h"
#include "records/record_manager_autostart.h"
#include "exchange_fixture.h"
#include "report/number_text.h"
#include "support/entries.h"
#include "support/pdf_text.h"
#include "support/recmgr_process.h"

namespace shiptab {
namespace {

// Lets the tests write a date as year, month and day and compare it with the day numbers in
// SHIPDATE and in the report's range.
int32_t Day(int year, int month, int day) { return JulianDayNumber(CalendarDate{year, month, day}); }

TEST(ReportCommandLine, ReadsEveryOptionAndRefusesWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
    // The path expected after parsing. Without --text it falls back to report.pdf; --text alone
    // leaves it empty, so no PDF is asked for; --text with -o asks for both.
    std::string pdf;
    bool text;
  } cases[] = {
      {{}, "", "report.pdf", false},
      {{"--text"}, "", "", true},
      {{"--text", "-o", "a.pdf"}, "", "a.pdf", true},
      {{"--from", "2026-03-01", "--to", "2026-03-31", "--log", "-o", "m.pdf"}, "", "m.pdf", false},
      {{"--from", "03-01-2026"}, "--from: \"03-01-2026\" is not a date (YYYY-MM-DD)", "", false},
      {{"--to"}, "--to needs a date YYYY-MM-DD", "", false},
      {{"-o"}, "-o needs a file name", "", false},
      {{"--from", "2026-04-01", "--to", "2026-03-01"}, "--from lies after --to", "", false},
      {{"--pickup", "12"}, "unknown option \"--pickup\" (shiptab-data report --help tells more)", "", false},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    ReportCommand command;
    std::string error;
    // An empty expected error stands for acceptance, so the return value and the message are
    // checked against the same column.
    EXPECT_EQ(ParseReportCommand(c.args, command, error), c.error.empty()) << joined;
    EXPECT_EQ(error, c.error) << joined;
    // A refused command line promises nothing about the command's fields, so they are compared for
    // accepted rows only.
    if (!c.error.empty()) continue;
    EXPECT_EQ(command.pdfPath, c.pdf) << joined;
    EXPECT_EQ(command.text, c.text) << joined;
  }
  ReportCommand command;
  std::string error;
  ASSERT_TRUE(ParseReportCommand({"--from", "2026-03-01", "--to", "2026-03-31", "--log"}, command, error));
  EXPECT_EQ(command.request.range.fromDay, Day(2026, 3, 1));
  EXPECT_EQ(command.request.range.toDay, Day(2026, 3, 31));
  EXPECT_TRUE(command.request.withLog);
}

// Runs `shiptab-data report` and the matching export over a history that WriteHistory builds from
// plain formulas, so the expected counts can be worked out by hand.
class ReportProgramTest : public ExchangeTest {
 protected:
  // The assignment in front, with its trailing blank, applies to this one command; the test's own
  // environment stays as it is.
  int Run(const std::string& args, bool noAutostart = false) {
    return RunCapturing(std::string(noAutostart ? "SHIPTAB_NO_AUTOSTART=1 " : "") + SHIPTAB_BIN_DIR +
                        "/shiptab-data " + args);
  }

  // 40 entries over the first 10 days of March 2026 and one in April:
  // zones, weights and companies of every kind the charts price.
  static void WriteHistory() {
    std::string file = kHistoryFileName;
    CreateHistoryFile(file);
    // A failed ASSERT in this helper leaves the helper only. The calling test goes on and then
    // fails on its own counts.
    ASSERT_EQ(RecordManagerStatus, 0);
    OpenKeyedFile(file, 0, kShipmentEntrySize, kShipmentEntrySize);
    const int zones[] = {2, 3, 5, 8, 12, 16, 22, 26, 32, 38, 51, 54, 87, 89, 13};
    for (int i = 0; i <= 40; ++i) {
      ShipmentEntry e = AddressedEntry("R" + std::to_string(i), "PAT SMITH", "COMPANY " + std::to_string(i % 7));
      e.ZONE = static_cast<int16_t>(zones[i % 15]);
      // Every sixth entry is a letter, marked by weight 99: i = 0, 6, up to 36 gives 7 letters
      // among the 40 of March. The others weigh 1 to 70, since i * 3 is reduced modulo 70 before 1
      // is added: i = 25 gives 75 % 70 + 1 = 6.
      e.LBS = static_cast<int16_t>(i % 6 == 0 ? 99 : 1 + i * 3 % 70);
      e.RESDEL = static_cast<int16_t>(i % 4 == 0);
      // Falls on i = 0, 5, up to 35 within March, which are the 8 COD pieces the report must
      // count. Entry 40 has a COD too, but lies in April.
      e.COD = i % 5 == 0 ? Cents(1000 + i) : 0;
      e.VALUE = i % 3 == 0 ? Cents(30000) : 0;
      // Integer division puts four entries on each day: 0 to 3 on March 1, 36 to 39 on March 10.
      e.SHIPDATE = i == 40 ? Day(2026, 4, 2) : Day(2026, 3, 1) + i / 4;
      e.PICKUPRECORD = 500 + i / 4;
      // The key is the whole width of the reference field with its padding, not the text up to
      // some terminator.
      std::string key(e.REFERENCE, sizeof e.REFERENCE);
      InsertRecord(file, kReferenceKey, e, key, kShipmentEntrySize);
      ASSERT_EQ(RecordManagerStatus, 0);
    }
    CloseKeyedFile(file);
  }

  // Reduces each run of blanks to one and drops those at the ends, so that the text and the PDF
  // can be compared although they space their columns differently. A blank line becomes an empty
  // string.
  static std::string Squeezed(const std::string& line) {
    std::istringstream words(line);
    std::string word, squeezed;
    while (words >> word) squeezed += (squeezed.empty() ? "" : " ") + word;
    return squeezed;
  }

};

TEST_F(ReportProgramTest, TextAndPdfAgreeWithTheExportThroughTheRecordManager) {
  WriteSampleCharts();
  WriteHistory();
  const std::string socket = directory() + "/recmgr.sock";
  // Set before any program is run, because the children learn the socket from the environment they
  // inherit.
  setenv("SHIPTAB_RECMGR_SOCKET", socket.c_str(), 1);
  RecmgrProcess recmgr(socket);

  ASSERT_EQ(Run("report --from 2026-03-01 --to 2026-03-10 --text -o march.pdf"), 0) << err_;
  EXPECT_EQ(err_, "");
  // Copied now, because the export in the next step replaces out_.
  const std::string text = out_;
  ASSERT_EQ(Run("export history --from 2026-03-01 --to 2026-03-10 -o march.csv"), 0) << err_;
  const CsvReadResult csv = ParseCsv(ReadText("march.csv"));
  ASSERT_TRUE(csv.ok());
  ASSERT_EQ(csv.rows.size(), 41u);  // the header and the 40 entries of March
  const auto& header = csv.rows[0].fields;
  // A name missing from the header gives header.size(), and the at() calls below then throw for a
  // row of the header's length instead of reading past it.
  auto column = [&](const char* name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  Currency charges = 0, cod = 0;
  int letters = 0;
  // Adds up the exported rows independently of the report, starting at 1 to pass over the header.
  for (size_t r = 1; r < csv.rows.size(); ++r) {
    const auto& fields = csv.rows[r].fields;
    Currency amount = 0;
    std::string reason;
    ASSERT_TRUE(ParseMoney(fields.at(column("CHARGE")), amount, reason));
    charges += amount;
    ASSERT_TRUE(ParseMoney(fields.at(column("COD")), amount, reason));
    cod += amount;
    if (fields.at(column("LBS")) == "99") ++letters;
  }
  // Letters are not counted as packages: 40 entries less 7 letters make 33.
  EXPECT_NE(text.find("Packages                      " + std::to_string(40 - letters) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Letters                       " + std::to_string(letters) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Charges                       " + AmountText(charges) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("COD collected                 " + AmountText(cod) + " on 8 pieces\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Period                        03-01-2026 to 03-10-2026 (10 days)\n"), std::string::npos);

  // The text has been checked in full by now; without the PDF tools only the rest is skipped, and
  // failures recorded above still count.
  if (!WhyNoPdfTools().empty()) GTEST_SKIP() << WhyNoPdfTools();
  const std::string pdf = CommandOutput("/usr/bin/pdftotext -layout march.pdf -");
  std::istringstream pdfLines(pdf);
  std::vector<std::string> squeezedPdf;
  for (std::string line; std::getline(pdfLines, line);) squeezedPdf.push_back(Squeezed(line));
  std::istringstream textLines(text);
  int rows = 0;
  for (std::string line; std::getline(textLines, line);) {
    const std::string want = Squeezed(line);
    // Blank lines, ruled lines and the lines for shipper and period are left out of the
    // comparison. The remaining lines must each appear in the PDF, in any order.
    if (want.empty() || want.find_first_not_of("-= ") == std::string::npos || want.starts_with("Shipper ") ||
        want.starts_with("Period ")) {
      continue;
    }
    ++rows;
    EXPECT_NE(std::find(squeezedPdf.begin(), squeezedPdf.end(), want), squeezedPdf.end()) << want;
  }
  // Keeps the loop from passing on an almost empty text: more lines than the 40 entries must have
  // been compared.
  EXPECT_GT(rows, 40);
}

TEST_F(ReportProgramTest, AReportThatCannotBeMadeLeavesNoFile) {
  WriteSampleCharts();
  WriteHistory();
  CloseAllKeyedFiles();
  // The fixture's socket leads nowhere and none may be started.
  EXPECT_EQ(Run("report -o r.pdf", true), 1);
  EXPECT_EQ(err_, "shiptab-data: no record manager answers (start it with recmgr); nothing was read from upshist.dat\n");
  // The missing record manager has to be noticed before the PDF is created.
  EXPECT_FALSE(std::filesystem::exists("r.pdf"));

  EXPECT_EQ(Run("report --help"), 0);
  EXPECT_NE(out_.find("shiptab-data report [--from DATE] [--to DATE] [--log] [-o FILE.pdf] [--text]"),
            std::string::npos);
  EXPECT_EQ(Run("report --week"), 2);
  EXPECT_EQ(err_, "shiptab-data: unknown option \"--week\" (shiptab-data report --help tells more)\n");

  // Without a record manager, the one beside the program serves the report
  // and is stopped after it.
  const std::string socket = std::getenv("SHIPTAB_RECMGR_SOCKET");
  ASSERT_FALSE(SomethingListensOn(socket));
  EXPECT_EQ(Run("report --to 2026-03-31 --text"), 0) << err_;
  // Entry 40 is a package of 51 pounds shipped on April 2, so without the --to limit this would
  // read 34.
  EXPECT_NE(out_.find("Packages                      33\n"), std::string::npos) << out_;
  EXPECT_FALSE(SomethingListensOn(socket)) << "the record manager it started is stopped";

  EXPECT_EQ(Run("report -o /nonexistent/r.pdf"), 1);
  EXPECT_EQ(err_, "shiptab-data: cannot write /nonexistent/r.pdf: No such file or directory\n");
  // A period without shipments is no error: the status is 0 and the report says so in words. The
  // last entry is from April 2026, well before this start.
  EXPECT_EQ(Run("report --from 2027-01-01 --text"), 0);
  EXPECT_NE(out_.find("No shipments on 01-01-2027.\n"), std::string::npos) << out_;
}

}  // namespace
}  // namespace shiptab

// `shiptab-data report`: the owner's report of the history over a period,
// as a PDF file and/or as text on standard output. Reads its options,
// gathers the figures through src/report and writes them; the file named
// by -o is written whole or removed. Relies on value_formats.h for dates.
#pragma once

#include <string>
#include <vector>

#include "report/owner_report.h"

namespace shiptab {

constexpr char kDefaultReportFile[] = "report.pdf";

struct ReportCommand {
  bool help = false;
  ReportRequest request;
  std::string pdfPath;  // empty: no PDF
  bool text = false;    // the text form to standard output
};

// Reads the arguments after "report": --from DATE, --to DATE (YYYY-MM-DD),
// -o FILE.pdf, --text, --log, --help. Without -o and --text the PDF goes to
// kDefaultReportFile; with --text alone no PDF is written. Returns false
// with `error` saying what is wrong ("--from lies after --to").
bool ParseReportCommand(const std::vector<std::string>& arguments, ReportCommand& command, std::string& error);

// The text of `shiptab-data report --help`.
std::string ReportHelpText();

// Runs the report: 0 written, 1 failed (the reason on standard error, no
// PDF left behind), 2 wrong command line. Starts the record manager beside
// the program when none listens (not with SHIPTAB_NO_AUTOSTART) and stops
// it once the history is read.
int RunReportCommand(const std::vector<std::string>& arguments);

}  // namespace shiptab

// The report subcommand of shiptab-data.
#include "exchange/report_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "desk/julian_date.h"
#include "exchange/value_formats.h"
#include "records/keyword_layer.h"
#include "records/record_manager_autostart.h"
#include "report/report_pdf.h"
#include "report/report_text.h"

namespace shiptab {
namespace {

// Writes `bytes` to `path` whole; on failure removes what was written.
Status WriteWholeFile(const std::string& path, const std::string& bytes) {
  // Opening with "wb" empties a file already at `path` at once, so an earlier report there is gone
  // even when the write then fails.
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return Status::IoError("cannot write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Saved here because fclose below may overwrite errno.
  const int error = errno;
  // fclose comes first in the condition so that the file is closed after a short write too. It
  // also flushes the buffered bytes, so a full disk may show only here, after fwrite has reported
  // success.
  if (std::fclose(out) != 0 || !written) {
    std::remove(path.c_str());
    return Status::IoError("writing " + path + " failed: " + std::strerror(written ? errno : error));
  }
  return Status::Ok();
}

// Sets `day` only when the date parses. On failure `error` names the option before the parser's
// reason, so the user can tell --from from --to.
bool ReadDate(const std::string& option, const std::string& value, std::optional<int32_t>& day, std::string& error) {
  CalendarDate date;
  std::string reason;
  if (!ParseIsoDate(value, date, reason)) {
    error = option + ": " + reason;
    return false;
  }
  day = JulianDayNumber(date);
  return true;
}

}  // namespace

// Takes the options in any order; for one given twice the last value wins. After a false return
// `command` may be partly filled.
bool ParseReportCommand(const std::vector<std::string>& arguments, ReportCommand& command, std::string& error) {
  command = ReportCommand{};
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option == "--help" || option == "-h") {
      command.help = true;
      // Nothing after --help is read and the range is not checked, but a mistake before it still
      // fails: "--help --bogus" gives help, "--bogus --help" an error.
      return true;
    }
    if (option == "--text" || option == "--log") {
      (option == "--text" ? command.text : command.request.withLog) = true;
      continue;
    }
    // The options left all take a value. Unknown ones are refused before the value is looked for,
    // so a misspelt last option is not told as lacking one.
    if (option != "--from" && option != "--to" && option != "-o") {
      error = "unknown option \"" + option + "\" (shiptab-data report --help tells more)";
      return false;
    }
    if (i + 1 >= arguments.size()) {
      error = option + (option == "-o" ? " needs a file name" : " needs a date YYYY-MM-DD");
      return false;
    }
    // Stepping `i` here keeps the loop from reading the value as an option.
    const std::string& value = arguments[++i];
    if (option == "-o") {
      command.pdfPath = value;
    } else if (!ReadDate(option, value, option == "--from" ? command.request.range.fromDay : command.request.range.toDay,
                         error)) {
      return false;
    }
  }
  const DayRange& range = command.request.range;
  // Checked after the loop, since --to may come before --from. Equal days pass as a report of one
  // day, and a range with an open end has nothing to compare.
  if (range.fromDay && range.toDay && *range.fromDay > *range.toDay) {
    error = "--from lies after --to";
    return false;
  }
  // With both --text and -o the path is already set, so both forms are written.
  if (!command.text && command.pdfPath.empty()) command.pdfPath = kDefaultReportFile;
  return true;
}

std::string ReportHelpText() {
  // The default file name is spelled out in this text, so a change of kDefaultReportFile must be
  // made here too.
  return
      "shiptab-data report: the owner's report of the shipping history, as charts in a\n"
      "PDF and as text (the record manager must be running).\n"
      "\n"
      "  shiptab-data report [--from DATE] [--to DATE] [--log] [-o FILE.pdf] [--text]\n"
      "\n"
      "  --from, --to  the shipping dates to report (YYYY-MM-DD, inclusive); without\n"
      "                them, from the first to the last date in the history\n"
      "  --log         add the packages of the open log (not yet finalised) as\n"
      "                shipped today\n"
      "  -o FILE.pdf   write the PDF there (default report.pdf, unless --text alone)\n"
      "  --text        print the totals and tables on standard output, 80 columns\n"
      "\n"
      "The report shows packages, letters, charges, the average charge per package,\n"
      "the COD amounts collected and the residential share; pieces and charges per\n"
      "day (per week for more than 90 days, per month for more than two years); the\n"
      "charges by service and by zone; the 20 companies with the highest charges.\n"
      "Charges are computed from each entry with today's rate charts and shipper\n"
      "settings, as the manifest computes them: each figure is the sum of the\n"
      "CHARGE column of `shiptab-data export history` over the same dates.\n"
      "\n"
      "Exit status: 0 done, 1 failed (no PDF left behind), 2 wrong command line.\n";
}

int RunReportCommand(const std::vector<std::string>& arguments) {
  ReportCommand command;
  std::string error;
  // A wrong command line or --help ends the run before any record manager is started.
  if (!ParseReportCommand(arguments, command, error)) {
    std::cerr << "shiptab-data: " << error << "\n";
    return 2;
  }
  if (command.help) {
    std::cout << ReportHelpText();
    return 0;
  }
  // As every command on keyed files: the record manager beside the program
  // serves when none listens, and is stopped again.
  const bool started = StartRecordManagerWhenNoneListens();
  const Result<ReportFigures> figures = GatherReport(command.request);
  // Stopped before the result is looked at, so a failed gathering does not leave it running. One
  // that was already listening is left alone.
  if (started) StopRecordManager();
  if (!figures.ok()) {
    std::cerr << "shiptab-data: " << figures.status().message() << "\n";
    return 1;
  }
  if (!command.pdfPath.empty()) {
    const Result<std::string> pdf = RenderReportPdf(*figures);
    // The PDF is rendered in memory first, so a rendering failure leaves a file already at that
    // path untouched.
    const Status written = pdf.ok() ? WriteWholeFile(command.pdfPath, *pdf) : pdf.status();
    if (!written.ok()) {
      std::cerr << "shiptab-data: " << written.message() << "\n";
      return 1;
    }
  }
  // The flush brings a failed write to light here, while the exit status can still tell it.
  if (command.text && !(std::cout << ReportText(*figures) << std::flush)) {
    std::cerr << "shiptab-data: writing the report to standard output failed\n";
    return 1;
  }
  return 0;
}

}  // namespace shiptab

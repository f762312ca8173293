// shiptab-data: CSV export and import of a SHIPTAB data directory (the
// current directory), and the owner's report (report_command.h). Exports
// read the keyed files through the record manager and the chart files
// directly; imports hold the directory's lock
// exclusive, so that they never run under a desk that has the charts in
// memory. A command on keyed files starts the record manager beside the
// program when none listens, and stops it again at the end (as shiptab
// does, SHIPTAB_NO_AUTOSTART leaving it to the caller); nothing is written
// before it has answered. Shipments are imported beside the desks, and
// watch waits for order files (and for a record manager) until it is
// stopped. Exit status 0 done, 1 refused or failed, 2 wrong command line,
// 3 some shipments imported and others refused.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "desk/desk_lock.h"
#include "exchange/backup_command.h"
#include "exchange/command_line.h"
#include "exchange/csv_writer.h"
#include "exchange/exports.h"
#include "exchange/imports.h"
#include "exchange/order_watch.h"
#include "exchange/report_command.h"
#include "exchange/shipment_import.h"
#include "platform/failure.h"
#include "platform/program_options.h"
#include "records/keyword_layer.h"
#include "records/record_manager_autostart.h"
#include "records/record_manager_status.h"

namespace shiptab {
namespace {

ExportProblem RunExport(const ExchangeCommand& command, CsvWriter& out) {
  switch (command.subject) {
    case ExchangeSubject::kHistory: return ExportHistory(command.filter, out);
    case ExchangeSubject::kLog: return ExportLog(out);
    case ExchangeSubject::kBills: return ExportBills(command.filter, out);
    case ExchangeSubject::kCustomers: return ExportCustomers(out);
    case ExchangeSubject::kRates: return ExportRates(out);
    case ExchangeSubject::kZones: return ExportZones(out);
    case ExchangeSubject::kCanadianZones: return ExportCanadianZones(out);
    case ExchangeSubject::kShipments: break;  // the log's export holds them
  }
  return "nothing to export";
}

// True when `command` reads or writes keyed files of the record manager.
bool UsesKeyedFiles(const ExchangeCommand& command) {
  if (command.action == ExchangeAction::kBackup) return true;  // the snapshot is the record manager's
  switch (command.subject) {
    case ExchangeSubject::kHistory:
    case ExchangeSubject::kLog:
    case ExchangeSubject::kBills:
    case ExchangeSubject::kCustomers:
    case ExchangeSubject::kShipments: return true;
    default: return false;
  }
}

// True when a record manager answers; false after telling that none does.
bool RecordManagerAnswers() {
  std::string version;
  GetVersion(version);
  if (RecordManagerStatus != rm_status::kNotLoaded) return true;
  std::cerr << "shiptab-data: no record manager answers (start it with recmgr); nothing was done\n";
  return false;
}

// Runs `work` and returns its status; for a command on keyed files with a
// record manager: one is started when none listens (and stopped after
// `work`), and `work` does not run when none answers.
template <class Work>
int WithRecordManager(const ExchangeCommand& command, Work work) {
  if (!UsesKeyedFiles(command)) return work();
  const bool started = StartRecordManagerWhenNoneListens();
  const int status = RecordManagerAnswers() ? work() : 1;
  if (started) StopRecordManager();
  return status;
}

int Export(const ExchangeCommand& command) {
  std::FILE* out = stdout;
  if (!command.outputPath.empty()) {
    // Binary mode keeps the line ends exactly as the writer produces them. An existing file at
    // this path is emptied here, before the first row is read.
    out = std::fopen(command.outputPath.c_str(), "wb");
    if (out == nullptr) {
      std::cerr << "shiptab-data: cannot write " << command.outputPath << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  CsvWriter writer(out);
  ExportProblem problem = RunExport(command, writer);
  // Buffered output can fail as late as this flush, so a full disk may first show here. An earlier
  // problem is kept, being nearer the cause. For stdout, which is not closed below, this is the
  // last check.
  if (std::fflush(out) != 0 && problem.empty()) problem = "writing the CSV failed";
  if (out != stdout) {
    if (std::fclose(out) != 0 && problem.empty()) problem = "writing the CSV failed";
    // The file is removed only after it is closed, so that a failed export leaves no partial CSV
    // behind. Rows already sent to stdout cannot be taken back.
    if (!problem.empty()) std::remove(command.outputPath.c_str());
  }
  if (!problem.empty()) {
    std::cerr << "shiptab-data: " << problem << "\n";
    return 1;
  }
  return 0;
}

int Import(const ExchangeCommand& command) {
  // Shipments go into the log beside the desks, under a lock of their own.
  if (command.subject == ExchangeSubject::kShipments)
    return WithRecordManager(command, [&] { return RunShipmentImport(command.inputPath, command.skipBad); });
  DeskLock lock;
  const DeskLock::Result result = lock.TryExclusive();
  if (result == DeskLock::Result::kBusy) {
    std::cerr << "shiptab-data: shiptab is running on this data directory; quit it on every desk "
                 "first (it keeps the charts in memory and would write them back). Nothing was "
                 "imported.\n";
    return 1;
  }
  if (result == DeskLock::Result::kFailed) {
    std::cerr << "shiptab-data: " << lock.problem() << "; nothing was imported\n";
    return 1;
  }
  return WithRecordManager(command, [&] {
    ImportOutcome outcome;
    switch (command.subject) {
      case ExchangeSubject::kRates: outcome = ImportRates(command.inputPath); break;
      case ExchangeSubject::kZones: outcome = ImportZones(command.inputPath); break;
      case ExchangeSubject::kCanadianZones: outcome = ImportCanadianZones(command.inputPath); break;
      case ExchangeSubject::kCustomers: outcome = ImportCustomers(command.inputPath); break;
      default: break;
    }
    std::ostream& stream = outcome.written ? std::cout : std::cerr;
    for (const std::string& line : outcome.lines) stream << (outcome.written ? "" : "shiptab-data: ") << line << "\n";
    return outcome.written ? 0 : 1;
  });
}

}  // namespace
}  // namespace shiptab

int main(int argc, char** argv) {
  using namespace shiptab;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "report") return RunReportCommand({arguments.begin() + 1, arguments.end()});
  ExchangeCommand command;
  std::string error;
  if (!ParseExchangeCommand(arguments, command, error)) {
    std::cerr << "shiptab-data: " << error << "\n";
    return 2;
  }
  try {
    switch (command.action) {
      case ExchangeAction::kHelp: std::cout << ExchangeHelpText(); return 0;
      case ExchangeAction::kVersion: std::cout << ProgramVersionText("shiptab-data"); return 0;
      case ExchangeAction::kExport: return WithRecordManager(command, [&] { return Export(command); });
      case ExchangeAction::kImport: return Import(command);
      case ExchangeAction::kBackup: return WithRecordManager(command, [&] { return RunBackupCommand(command); });
      case ExchangeAction::kVerify:
      case ExchangeAction::kRestore: return RunBackupCommand(command);
      case ExchangeAction::kWatch: return WatchOrders(command.inputPath, command.skipBad);
    }
  } catch (const PlatformFailure& failure) {
    std::cerr << "shiptab-data: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

// The command line of shiptab-data: what to export or import and the
// options of an export, read from the arguments, and the help text.
// Pure parsing; touches nothing.
#pragma once

#include <string>
#include <vector>

#include "exchange/exports.h"

namespace shiptab {

enum class ExchangeAction { kHelp, kVersion, kExport, kImport, kWatch, kBackup, kVerify, kRestore };

// What the export or import works on.
enum class ExchangeSubject { kHistory, kLog, kBills, kCustomers, kRates, kZones, kCanadianZones, kShipments };

struct ExchangeCommand {
  ExchangeAction action = ExchangeAction::kHelp;
  ExchangeSubject subject = ExchangeSubject::kHistory;
  ExportFilter filter;     // export of history or bills: --from, --to, --pickup
  std::string outputPath;  // export: -o FILE; empty for standard output
  std::string inputPath;   // import: FILE.csv; watch: DIR
  bool skipBad = false;    // import shipments, watch: --skip-bad
  // backup DEST [--keep N], verify [DIR], restore SRC [--replace]
  // (backup_command.h): the path named, N, --replace.
  std::string backupPath;
  int keep = 0;
  bool replace = false;
};

// Reads `arguments` (without the program name). Returns false with `error`
// saying what is wrong ("unknown subject \"rate\"", "--from needs a date
// YYYY-MM-DD") when they do not make a command.
bool ParseExchangeCommand(const std::vector<std::string>& arguments, ExchangeCommand& command,
                          std::string& error);

// The text of --help.
std::string ExchangeHelpText();

}  // namespace shiptab

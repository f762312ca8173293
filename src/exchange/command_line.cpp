// Parsing the arguments of shiptab-data: the command, the subject of an
// export or an import, an export's options; and the text of --help in its
// sections. Pure code; touches nothing.
#include "exchange/command_line.h"

#include "exchange/backup_command.h"
#include "exchange/value_formats.h"
#include "desk/julian_date.h"
#include "platform/status.h"

namespace shiptab {
namespace {

// Turns the argument list into one ExchangeCommand or one error text, and puts together the help.
// ParseExchangeCommand looks at the first word: help and version are done at once, the backup
// words go to ParseBackupCommand, and watch goes to ParsePathAndSkipBad. For export and import,
// FindSubject looks the second word up in the subject table, whose flags decide what may follow,
// and one of the helpers reads the rest. Helpers that return a Status have its message copied into
// `error`; the others write `error` themselves. Nothing is opened or checked on disk, so a file
// name is only a string here.
struct SubjectName {
  const char* name;
  ExchangeSubject subject;
  bool importable;
  bool filtered;  // takes --from, --to, --pickup
};

// The flags are `importable`, then `filtered`. No flag says that a subject cannot be exported:
// shipments, the one such case, is refused by name in FindSubject. A new subject also needs adding
// to the lists of names in FindSubject's messages and in the help.
constexpr SubjectName kSubjects[] = {
    {"history", ExchangeSubject::kHistory, false, true},
    {"log", ExchangeSubject::kLog, false, false},
    {"bills", ExchangeSubject::kBills, false, true},
    {"customers", ExchangeSubject::kCustomers, true, false},
    {"rates", ExchangeSubject::kRates, true, false},
    {"zones", ExchangeSubject::kZones, true, false},
    {"canadian-zones", ExchangeSubject::kCanadianZones, true, false},
    {"shipments", ExchangeSubject::kShipments, true, false},
};

// import shipments FILE.csv [--skip-bad] and watch DIR [--skip-bad]: the
// one argument and the option, from `arguments[first]` on.
bool ParsePathAndSkipBad(const std::vector<std::string>& arguments, size_t first, const std::string& usage,
                         ExchangeCommand& command, std::string& error) {
  // `first` is the index after the command words: 1 for watch, 2 for "import shipments". The
  // option may stand before or after the path.
  for (size_t i = first; i < arguments.size(); ++i) {
    if (arguments[i] == "--skip-bad") {
      // Only the first word without a dash becomes the path, and this relies on inputPath being
      // empty at the start. In "watch a b", "a" is stored and "b" is refused as unexpected. An
      // empty argument is refused too, as is a lone "-".
      command.skipBad = true;
    } else if (!arguments[i].empty() && arguments[i][0] != '-' && command.inputPath.empty()) {
      command.inputPath = arguments[i];
    } else {
      error = "unexpected \"" + arguments[i] + "\": " + usage;
      return false;
    }
  }
  // Reached with no path when nothing follows the command, or only the option, as in "watch
  // --skip-bad".
  if (command.inputPath.empty()) {
    error = usage;
    return false;
  }
  return true;
}

// The subject arguments[1] names, when the action takes it.
Result<const SubjectName*> FindSubject(const std::vector<std::string>& arguments, bool exporting) {
  // This check must come first, as arguments[1] is read from here on, both in the lookup and in
  // the refusal.
  if (arguments.size() < 2) {
    return Status::InvalidArgument(exporting
                                       ? "export what? history, log, bills, customers, rates, zones or canadian-zones"
                                       : "import what? rates, zones, canadian-zones, customers or shipments");
  }
  // Will point into kSubjects, which lasts as long as the program, so the caller may keep the
  // result after this returns.
  const SubjectName* subject = nullptr;
  for (const SubjectName& s : kSubjects)
    if (arguments[1] == s.name) subject = &s;
  // Three cases share one refusal: a name not in the table, an import of something that is only
  // exported ("import history"), and an export of shipments. The null test stands first because
  // the other two follow the pointer.
  if (subject == nullptr || (!exporting && !subject->importable) ||
      (exporting && subject->subject == ExchangeSubject::kShipments)) {
    return Status::InvalidArgument("cannot " + arguments[0] + " \"" + arguments[1] + "\"" +
                                   (exporting ? " (history, log, bills, customers, rates, zones or canadian-zones)"
                                              : " (rates, zones, canadian-zones, customers or shipments)"));
  }
  return subject;
}

// import SUBJECT FILE.csv: the one file.
Status ParseImportFile(const std::vector<std::string>& arguments, ExchangeCommand& command) {
  // Exactly three words are allowed, so "import rates r.csv --skip-bad" is refused for having
  // four; that option belongs to shipments, which does not come through here. A leading dash is
  // refused so that a mistyped option is not taken for a file name.
  if (arguments.size() != 3 || arguments[2].empty() || arguments[2][0] == '-') {
    return Status::InvalidArgument("import " + arguments[1] + " takes one file: shiptab-data import " +
                                   arguments[1] + " FILE.csv");
  }
  command.inputPath = arguments[2];
  return Status::Ok();
}

// The value of --from, --to or --pickup into `filter`.
Status ParseFilterValue(const std::string& option, const std::string& value, ExportFilter& filter) {
  std::string reason;
  // The pickup number is handled first; whatever reaches the code below is read as a date.
  if (option == "--pickup") {
    int64_t number = 0;
    // The upper bound is the largest int32_t, so the narrowing cast that follows loses nothing.
    if (!ParseWholeNumber(value, 0, 2147483647, number, reason)) return Status::InvalidArgument("--pickup: " + reason);
    filter.pickup = static_cast<int32_t>(number);
    return Status::Ok();
  }
  CalendarDate date;
  if (!ParseIsoDate(value, date, reason)) return Status::InvalidArgument(option + ": " + reason);
  (option == "--from" ? filter.fromDay : filter.toDay) = JulianDayNumber(date);
  return Status::Ok();
}

// The options of an export, from arguments[2] on; --from, --to and --pickup
// only where the subject is `filtered`.
Status ParseExportOptions(const std::vector<std::string>& arguments, bool filtered, ExchangeCommand& command) {
  // Words 0 and 1 are the command and the subject, already dealt with. Options may come in any
  // order, and one given twice keeps its last value.
  for (size_t i = 2; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // Every export option takes a value, so a word that is not one of these four is refused, a
    // stray file name included.
    const bool takesValue = option == "--from" || option == "--to" || option == "--pickup" || option == "-o";
    if (!takesValue) return Status::InvalidArgument("unknown option \"" + option + "\"");
    // Tested before the value is read, so an option standing last gets a message naming what it
    // lacks instead of a read past the end.
    if (i + 1 >= arguments.size()) {
      return Status::InvalidArgument(option + (option == "-o"         ? " needs a file name"
                                               : option == "--pickup" ? " needs a pickup record number"
                                                                      : " needs a date YYYY-MM-DD"));
    }
    // Moving `i` on here uses up the value, so the loop's own step lands on the next option. The
    // value is taken as it stands, even with a leading dash.
    const std::string& value = arguments[++i];
    if (option == "-o") {
      // Done before the `filtered` test, because an output file suits every exported subject while
      // the filters do not.
      command.outputPath = value;
      continue;
    }
    if (!filtered) return Status::InvalidArgument(option + " applies to the history and the bills only");
    if (Status parsed = ParseFilterValue(option, value, command.filter); !parsed.ok()) return parsed;
  }
  // Checked after the loop, since --to may come before --from. Both must be present: one alone
  // leaves the range open at the other end. Equal days pass and select that single day; --from
  // 2024-05-02 with --to 2024-05-01 is refused.
  if (command.filter.fromDay && command.filter.toDay && *command.filter.fromDay > *command.filter.toDay) {
    return Status::InvalidArgument("--from lies after --to");
  }
  return Status::Ok();
}

// The sections of --help, in the order they are shown. The program and its commands.
constexpr const char kHelpCommands[] =
    "shiptab-data: CSV export and import for the SHIPTAB data directory it is run in.\n"
    "The keyed files are read and written through the record manager; when none\n"
    "answers, the recmgr beside shiptab-data is started for the command and\n"
    "stopped after it (not with SHIPTAB_NO_AUTOSTART set).\n"
    "\n"
    "  shiptab-data export history|log|bills|customers [--from DATE] [--to DATE]\n"
    "                      [--pickup NUMBER] [-o FILE]\n"
    "  shiptab-data export rates|zones|canadian-zones [-o FILE]\n"
    "  shiptab-data import rates|zones|canadian-zones|customers FILE.csv\n"
    "  shiptab-data import shipments FILE.csv [--skip-bad]\n"
    "  shiptab-data watch DIR [--skip-bad]\n"
    "  shiptab-data report [--from DATE] [--to DATE] [--log] [-o FILE.pdf] [--text]\n"
    "                      (shiptab-data report --help tells more)\n"
    "  shiptab-data backup DEST | backup --keep N FOLDER\n"
    "  shiptab-data verify [DIR]\n"
    "  shiptab-data restore [--replace] SRC\n"
    "  shiptab-data --help | --version\n";
// Exports and the columns of every file.
constexpr const char kHelpExports[] =
    "Exports write CSV (UTF-8, comma-separated, CRLF line ends, one header row) to\n"
    "standard output or to FILE. --from and --to (YYYY-MM-DD, inclusive) limit the\n"
    "history and the bills to those shipping dates, --pickup to one pickup record.\n"
    "\n"
    "Files and columns (an exported file imports back unchanged):\n"
    "  history, log     REFERENCE,...,ALTCONTROL (every field of the entry), CHARGE\n"
    "  bills            pickupRecord,shipDate,amount\n"
    "  customers        accountNumber,receiverName,receiverCompany,address,city,\n"
    "                   state,zipCode,phoneNumber,zone,residential\n"
    "  rates            zone,weight,charge (weight 1 to 70, or LTR: the letter rate)\n"
    "  zones            lowPrefix,highPrefix,groundZone,threeDaySelectZone,\n"
    "                   secondDayAirZone,nextDayAirZone   (one row per chart row)\n"
    "  canadian-zones   lowPrefix,highPrefix,zone\n"
    "Dates are YYYY-MM-DD, amounts decimal with two places (12.50), yes/no fields\n"
    "Y or N.\n";
// Imports.
constexpr const char kHelpImports[] =
    "An import checks the whole file first and writes nothing if any line is\n"
    "refused; each refusal names its line. Text must be in code page 437 (the\n"
    "characters of the PC screen); anything else is refused by name. Imports are\n"
    "refused while shiptab runs in the directory. Imported zone charts replace the\n"
    "whole chart; imported rates replace the rates they name; customers on file\n"
    "are updated, others added.\n";
// The shipments of a web shop, and the watched folder.
constexpr const char kHelpShipments[] =
    "Shipments (orders of a web shop) are added to the log beside the desks,\n"
    "checked as the entry form checks them. Columns: those of the log's export in\n"
    "any order (CHARGE, PICKUPRECORD, SHIPDATE, TAG, INSURANCE and COST are not\n"
    "taken), plus ACCOUNT. REFERENCE and LBS are needed, and ACCOUNT (a customer of\n"
    "the customer database) or COMPANY or NAME, ADDRESS, CITY, STATE and ZIP. An\n"
    "empty REFERENCE takes the next default reference; an empty ZONE is looked up\n"
    "in the zone chart. The file goes in whole or not at all; --skip-bad imports\n"
    "the good rows and lists the refused ones. Refused while a pickup is being\n"
    "finalized.\n"
    "watch DIR imports every *.csv file moved (renamed) or written into DIR, once\n"
    "each, and moves it to DIR/done/, or to DIR/failed/ with NAME.errors.txt.\n"
    "Order systems write the file elsewhere on the same file system, then rename\n"
    "it into DIR. SIGTERM ends the watch after the file in hand.\n";
// The exit status.
constexpr const char kHelpExitStatus[] =
    "Exit status: 0 done, 1 refused or failed (nothing imported), 2 wrong command\n"
    "line, 3 (import shipments --skip-bad) some rows imported, others refused.\n";

}  // namespace

bool ParseExchangeCommand(const std::vector<std::string>& arguments, ExchangeCommand& command,
                          std::string& error) {
  // Clears whatever an earlier parse left. The helpers count on it: ParsePathAndSkipBad needs an
  // empty inputPath, and options that are not given must keep their defaults.
  command = ExchangeCommand{};
  if (arguments.empty()) {
    error = "say what to do: export or import (shiptab-data --help tells more)";
    return false;
  }
  // Help and version are recognised only as the first word, and anything after them is ignored.
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    command.action = ExchangeAction::kHelp;
    return true;
  }
  if (arguments[0] == "--version") {
    command.action = ExchangeAction::kVersion;
    return true;
  }
  // Gives a mistyped option its own message. A lone "-" is too short for this test and ends as an
  // unknown command further down.
  if (arguments[0].size() > 1 && arguments[0][0] == '-') {
    error = "unknown option \"" + arguments[0] + "\" (shiptab-data --help tells more)";
    return false;
  }
  // Handed over whole, first word included, because ParseBackupCommand reads the action from
  // arguments[0]. It must come before the test for export and import, which would refuse these
  // words.
  if (IsBackupCommand(arguments[0])) return ParseBackupCommand(arguments, command, error);
  if (arguments[0] == "watch") {
    command.action = ExchangeAction::kWatch;
    return ParsePathAndSkipBad(arguments, 1, "shiptab-data watch DIR [--skip-bad]", command, error);
  }
  // Past this point the word is one of the two, so the choice below needs only a single
  // comparison.
  if (arguments[0] != "export" && arguments[0] != "import") {
    error = "unknown command \"" + arguments[0] + "\" (export, import or watch)";
    return false;
  }
  command.action = arguments[0] == "export" ? ExchangeAction::kExport : ExchangeAction::kImport;
  const bool exporting = command.action == ExchangeAction::kExport;
  Result<const SubjectName*> subject = FindSubject(arguments, exporting);
  if (!subject.ok()) {
    error = subject.status().message();
    return false;
  }
  command.subject = (*subject)->subject;
  // Shipments are the one import with an option, so they leave here for the parser shared with
  // watch; the other imports take exactly one file.
  if (!exporting && command.subject == ExchangeSubject::kShipments) {
    return ParsePathAndSkipBad(arguments, 2, "shiptab-data import shipments FILE.csv [--skip-bad]", command,
                               error);
  }
  // The pointer is followed only after subject.ok() has been tested. `filtered` tells the option
  // parser whether --from, --to and --pickup are allowed: "export rates --pickup 5" is refused,
  // "export bills --pickup 5" is not.
  Status parsed = exporting ? ParseExportOptions(arguments, (*subject)->filtered, command)
                            : ParseImportFile(arguments, command);
  // `error` is written only on failure; on success it keeps whatever the caller had in it.
  if (!parsed.ok()) error = parsed.message();
  return parsed.ok();
}

std::string ExchangeHelpText() {
  // Each section ends with its own newline, so the "\n" between two of them shows as a blank line.
  // The first is made a std::string because two character arrays cannot be joined with +. The
  // backup section comes from backup_command.cpp, beside the parser it describes.
  return std::string(kHelpCommands) + "\n" + kHelpExports + "\n" + kHelpImports + "\n" + kHelpShipments + "\n" +
         BackupHelpText() + "\n" + kHelpExitStatus;
}

}  // namespace shiptab

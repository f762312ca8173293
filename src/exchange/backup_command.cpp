// The command lines and runs of backup, verify and restore.
#include "exchange/backup_command.h"

#include <iostream>

#include "exchange/backup.h"
#include "exchange/restore.h"
#include "exchange/value_formats.h"
#include "exchange/verify.h"

namespace shiptab {
namespace {

// Turns the words of a command line into an ExchangeCommand and later carries that command out.
// ParseExchangeCommand asks IsBackupCommand about the first word and has ParseBackupCommand fill
// in the action, backupPath, keep and replace; RunBackupCommand then reads just those four. The
// work is done by TakeBackup, VerifyBackup and RestoreBackup, while the code here chooses their
// arguments, prints their reports and derives the exit status. Failures of backup and restore go
// to standard error; the problems verify finds are its result and go to standard output.
std::string JoinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

bool IsBackupCommand(const std::string& word) { return word == "backup" || word == "verify" || word == "restore"; }

// Needs a first argument that IsBackupCommand accepts: arguments[0] is read unchecked, and a word
// that is neither "backup" nor "verify" is taken as restore. Expects a freshly reset `command`,
// since keep and replace are set only when their options appear.
bool ParseBackupCommand(const std::vector<std::string>& arguments, ExchangeCommand& command, std::string& error) {
  const std::string& word = arguments[0];
  command.action = word == "backup" ? ExchangeAction::kBackup
                   : word == "verify" ? ExchangeAction::kVerify
                                      : ExchangeAction::kRestore;
  std::vector<std::string> paths;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Each option is tied to its own action, so "verify --keep 3" falls through to the
    // unknown-option refusal below.
    if (argument == "--keep" && command.action == ExchangeAction::kBackup) {
      int64_t keep = 0;
      std::string reason;
      // The bounds check comes first so that a trailing "--keep" never reads past the arguments.
      // The lower bound of 1 keeps a given count distinct from 0, the value when the option is
      // absent.
      if (i + 1 >= arguments.size() || !ParseWholeNumber(arguments[i + 1], 1, 10000, keep, reason)) {
        error = "--keep needs the number of backups to keep (1 or more)";
        return false;
      }
      command.keep = static_cast<int>(keep);
      // Steps over the number, which would otherwise be taken as a path: "backup --keep 3 F"
      // leaves only "F" in `paths`.
      ++i;
    } else if (argument == "--replace" && command.action == ExchangeAction::kRestore) {
      command.replace = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      error = "unknown option \"" + argument + "\" for " + word;
      return false;
    } else {
      paths.push_back(argument);
    }
  }
  // Paths are counted after the loop because options may stand on either side of them. Only verify
  // may go without one; it then checks the current directory.
  if (paths.size() > 1 || (paths.empty() && command.action != ExchangeAction::kVerify)) {
    error = word == "backup"    ? "backup takes one destination: shiptab-data backup DEST"
            : word == "restore" ? "restore takes one backup: shiptab-data restore SRC"
                                : "verify takes at most one folder: shiptab-data verify [DIR]";
    return false;
  }
  command.backupPath = paths.empty() ? "." : paths[0];
  return true;
}

std::string BackupHelpText() {
  return "Backups (the record manager must be running; desks may go on working):\n"
         "  backup DEST      copies the data directory, as of one moment, into the\n"
         "                   new folder DEST with a MANIFEST of SHA-256 sums; DEST\n"
         "                   appears only once it is whole. A DEST ending in .tar.gz\n"
         "                   is written as a gzipped tar archive of those files.\n"
         "                   Partial backups left by backups cut short beside DEST\n"
         "                   are removed.\n"
         "  backup --keep N FOLDER\n"
         "                   the same into FOLDER/shiptab-YYYYMMDD-HHMMSS; only the\n"
         "                   newest N backups there are kept.\n"
         "  verify [DIR]     checks a backup (folder or .tar.gz) or a data directory\n"
         "                   at rest (default: here), naming every damaged, missing\n"
         "                   or unlisted file; a data directory in use is refused.\n"
         "  restore SRC      puts the backup SRC (folder or .tar.gz) into this data\n"
         "                   directory, which must hold no data; with recmgr\n"
         "                   --database into the site's tables, which must be empty\n"
         "                   unless --replace is given.\n";
}

int RunBackupCommand(const ExchangeCommand& command) {
  switch (command.action) {
    case ExchangeAction::kBackup: {
      BackupOptions options;
      options.destination = command.backupPath;
      options.keep = command.keep;
      // The source is the current directory, as it is the target of the restore below.
      Result<BackupReport> report = TakeBackup(".", options);
      if (!report.ok()) {
        std::cerr << "shiptab-data: backup failed: " << report.status().message() << "\n";
        return 1;
      }
      if (!report->stale.empty()) {
        std::cout << "Removed " << report->stale.size() << " partial backup" << (report->stale.size() > 1 ? "s" : "")
                  << " left by backups cut short: " << JoinedNames(report->stale) << ".\n";
      }
      // The archive's size is printed only when it is not zero. Dividing by 1000.0 rather than
      // 1000 keeps the fractions: 1500 microseconds print as 1.5 ms.
      std::cout << "Backup " << report->path << ": " << report->files << " files, " << report->bytes << " bytes"
                << (report->archiveBytes ? " (" + std::to_string(report->archiveBytes) + " in the archive)" : "")
                << "; the record manager was held " << report->momentMicroseconds / 1000.0
                << " ms for the moment of the snapshot, at most " << report->heldMicroseconds / 1000.0
                << " ms at a time for the copy.\n";
      for (const std::string& old : report->removed) std::cout << "Removed the older backup " << old << ".\n";
      return 0;
    }
    case ExchangeAction::kVerify: {
      std::vector<std::string> problems = VerifyBackup(command.backupPath);
      for (const std::string& line : problems) std::cout << line << "\n";
      if (problems.empty()) std::cout << command.backupPath << ": every file verifies.\n";
      // An empty list is the only sign of success, so one reported line is enough for exit status
      // 1.
      return problems.empty() ? 0 : 1;
    }
    case ExchangeAction::kRestore: {
      Result<RestoreReport> report = RestoreBackup(command.backupPath, ".", command.replace);
      if (!report.ok()) {
        std::cerr << "shiptab-data: restore refused: " << report.status().message() << "\n";
        return 1;
      }
      if (!report->stale.empty()) {
        std::cout << "Removed " << report->stale.size() << " partial restore" << (report->stale.size() > 1 ? "s" : "")
                  << " left by restores cut short: " << JoinedNames(report->stale) << ".\n";
      }
      std::cout << "Restored " << report->files.size() << " files"
                << (report->intoSite ? " (the keyed files into the record manager's site)" : "") << ".\n";
      return 0;
    }
    // The actions that belong to other commands end here, with the status the help text gives to a
    // wrong command line.
    default:
      return 2;
  }
}

}  // namespace shiptab

// The backup, verify and restore commands of shiptab-data: their command
// lines, help text and runs (backup.h, verify.h, restore.h). The data
// directory is the current directory, as for the other commands.
#pragma once

#include <string>
#include <vector>

#include "exchange/command_line.h"

namespace shiptab {

bool IsBackupCommand(const std::string& word);
// Reads "backup DEST", "backup --keep N FOLDER", "verify [DIR]" and
// "restore [--replace] SRC" (options before or after the path).
bool ParseBackupCommand(const std::vector<std::string>& arguments, ExchangeCommand& command, std::string& error);
std::string BackupHelpText();
// Runs the command; prints what it did or what is wrong. Exit status 0 or 1.
int RunBackupCommand(const ExchangeCommand& command);

}  // namespace shiptab

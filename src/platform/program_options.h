// The command line every SHIPTAB program shares: a table of options, the
// text of --help (what the program does, its options, where it reads and
// writes, its exit statuses), the --version line, and the refusal of an
// unknown option with one line on standard error and exit status 2.
// Touches nothing but standard output and standard error; relies on the
// generated version header.
//
// Arguments beginning with "--" are options ("--socket PATH" or
// "--socket=PATH"); so are the short names a table lists ("-h", "-o").
// Every other argument is an operand, which the program either takes or
// refuses. "--help", "-h" and "--version" are understood by every program
// without a row of its own.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shiptab {

// The exit status of a wrong command line.
constexpr int kCommandLineExitStatus = 2;

// What --help tells about a program, paragraph by paragraph; each text may
// span several lines, ending in a newline.
struct ProgramHelp {
  std::string name;        // "recmgr"
  std::string usage;       // the synopsis lines after "usage: "
  std::string summary;     // what the program does
  std::string files;       // where it reads and writes
  std::string environment; // the environment variables it reads; may be empty
  std::string exitStatus;  // its exit statuses
};

// One row of a program's option table. `apply` stores the option in the
// program's `Target` (its value is empty for a switch); it returns false
// with `error` set when the value is not usable.
template <class Target>
struct CommandOption {
  const char* name;  // "--socket"
  bool takesValue;
  std::function<bool(Target&, const std::string& value, std::string& error)> apply;
  const char* valueName = "VALUE";  // in --help: "--socket PATH"
  const char* help = "";            // what it does, in --help
};

// The table as --help and the reader see it: no actions.
struct OptionDescription {
  std::string name;
  bool takesValue = false;
  std::string valueName;
  std::string help;
};

// One option found on the command line: the row and its value.
struct OptionUse {
  size_t row = 0;
  std::string value;
};

// What the command line asks for, before the program's own checks.
enum class CommandLineVerdict { kRun, kHelp, kVersion, kRefused };

// Reads `arguments` (without the program name) against `options`. kRun
// fills `uses` in command-line order and `operands` (refused with kRefused
// when `takesOperands` is false); kRefused sets `error` to the one line to
// show (without the program name). --help and --version win over
// everything after them.
CommandLineVerdict ReadCommandLine(const std::vector<OptionDescription>& options,
                                   const std::vector<std::string>& arguments, bool takesOperands,
                                   std::vector<OptionUse>& uses, std::vector<std::string>& operands,
                                   std::string& error);

// The text of --help: usage, summary, the options (with --help and
// --version), files, environment and exit status.
std::string ProgramHelpText(const ProgramHelp& help, const std::vector<OptionDescription>& options);

// The --version text: "NAME (SHIPTAB) VERSION" and a newline.
std::string ProgramVersionText(const std::string& name);

// The version of SHIPTAB ("4.0.0").
const char* ShiptabVersion();

// Prints "NAME: MESSAGE" and the hint to --help as one line on standard
// error; returns kCommandLineExitStatus.
int RefuseCommandLine(const std::string& name, const std::string& message);

// Reads the command line of a program into `target`: returns no value when
// the program is to run, or the exit status to end with: 0 after printing
// --help or --version on standard output, kCommandLineExitStatus after one
// line on standard error for an unknown option, a missing or unusable
// value, or an operand when `operands` is null. Operands go to `operands`.
template <class Target>
std::optional<int> ParseProgramCommandLine(const ProgramHelp& help,
                                           const std::vector<CommandOption<Target>>& options,
                                           const std::vector<std::string>& arguments, Target& target,
                                           std::vector<std::string>* operands = nullptr) {
  std::vector<OptionDescription> described;
  for (const CommandOption<Target>& option : options)
    described.push_back({option.name, option.takesValue, option.valueName, option.help});
  std::vector<OptionUse> uses;
  std::vector<std::string> found;
  std::string error;
  switch (ReadCommandLine(described, arguments, operands != nullptr, uses, found, error)) {
    case CommandLineVerdict::kHelp:
      std::fputs(ProgramHelpText(help, described).c_str(), stdout);
      return 0;
    case CommandLineVerdict::kVersion:
      std::fputs(ProgramVersionText(help.name).c_str(), stdout);
      return 0;
    case CommandLineVerdict::kRefused:
      return RefuseCommandLine(help.name, error);
    case CommandLineVerdict::kRun:
      break;
  }
  for (const OptionUse& use : uses) {
    if (!options[use.row].apply(target, use.value, error)) return RefuseCommandLine(help.name, error);
  }
  if (operands) *operands = std::move(found);
  return std::nullopt;
}

// The same for a program with neither options of its own nor operands.
std::optional<int> ParseCommandLineWithoutOptions(const ProgramHelp& help,
                                                  const std::vector<std::string>& arguments);

}  // namespace shiptab

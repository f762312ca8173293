// Reading a command line against an option table, and the --help and
// --version texts.
#include "platform/program_options.h"

#include <algorithm>

#include "shiptab_version.h"

namespace shiptab {

namespace {

// Turns a command line into a verdict plus option uses and operands, and builds the texts printed
// for help, version and refusal. ReadCommandLine only matches arguments to table rows and records
// row numbers with values; the caller applies them afterwards, so nothing is stored in a program's
// target when the reading ends in help, version or refusal. ProgramHelpText lays out the same
// table, wrapping each description with FillLines.
bool IsHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

// The row named `name`, or -1.
long FindRow(const std::vector<OptionDescription>& options, const std::string& name) {
  // Names are compared whole, without abbreviations, and the first of two rows with the same name
  // wins.
  for (size_t row = 0; row < options.size(); ++row)
    if (options[row].name == name) return static_cast<long>(row);
  return -1;
}

// The words of `text` (split at blanks and line breaks) filled into lines of
// at most `width` characters; a word longer than that stands on its own line.
std::vector<std::string> FillLines(const std::string& text, size_t width) {
  // Greedy filling: with width 10, "show this help" gives "show this" (9), since adding a blank
  // and "help" would make 14, and then "help".
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find_first_of(" \n", start), text.size());
    // Blanks in a row, or at the start, give an empty word, which is skipped.
    if (end > start) {
      const std::string word = text.substr(start, end - start);
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    start = end + 1;
  }
  // At least one line is returned even for an empty text, because ProgramHelpText reads lines[0]
  // unchecked.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

CommandLineVerdict ReadCommandLine(const std::vector<OptionDescription>& options,
                                   const std::vector<std::string>& arguments, bool takesOperands,
                                   std::vector<OptionUse>& uses, std::vector<std::string>& operands,
                                   std::string& error) {
  // Both lists are emptied first but filled as the reading goes, so after any verdict but kRun
  // they may hold a partial result.
  uses.clear();
  operands.clear();
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string name = argument;
    std::optional<std::string> inlineValue;  // --name=value
    // Only names with two dashes are split, at the first equals sign: "--set=a=b" gives "--set"
    // and "a=b", while "-o=x" stays whole.
    if (argument.rfind("--", 0) == 0) {
      size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        inlineValue = argument.substr(equals + 1);
      }
    }
    long row = FindRow(options, name);
    // The table is searched first, so a row named "-h" takes precedence over the built-in help.
    // With an inline value, "--help=x" is not taken as help and ends as an unknown option.
    if (row < 0 && !inlineValue) {
      if (IsHelp(argument)) return CommandLineVerdict::kHelp;
      if (argument == "--version") return CommandLineVerdict::kVersion;
    }
    if (row < 0) {
      if (argument.rfind("--", 0) == 0) {
        error = "unknown option " + name + " (--help lists the options)";
        return CommandLineVerdict::kRefused;
      }
      if (!takesOperands) {
        // A lone "-" counts as an unexpected argument, "-x" as an unknown option. When operands
        // are taken, both become operands.
        error = (argument.size() > 1 && argument[0] == '-' ? "unknown option " : "unexpected argument ") +
                argument + " (--help lists the options)";
        return CommandLineVerdict::kRefused;
      }
      operands.push_back(argument);
      continue;
    }
    const OptionDescription& option = options[static_cast<size_t>(row)];
    OptionUse use{static_cast<size_t>(row), {}};
    if (option.takesValue) {
      if (inlineValue) {
        // "--name=" counts as a value given, an empty one, and does not consume the next argument.
        use.value = *inlineValue;
      } else if (i + 1 < arguments.size()) {
        // The next argument is the value whatever it looks like, so "--socket --help" sets the
        // value to "--help"; advancing i keeps it from being read again.
        use.value = arguments[++i];
      } else {
        error = option.name + " needs a value (" + option.name + " " + option.valueName + ")";
        return CommandLineVerdict::kRefused;
      }
    } else if (inlineValue) {
      error = option.name + " takes no value";
      return CommandLineVerdict::kRefused;
    }
    uses.push_back(std::move(use));
  }
  return CommandLineVerdict::kRun;
}

std::string ProgramHelpText(const ProgramHelp& help, const std::vector<OptionDescription>& options) {
  std::string out;
  size_t start = 0;
  bool first = true;
  while (start < help.usage.size()) {
    size_t end = help.usage.find('\n', start);
    if (end == std::string::npos) end = help.usage.size();
    // The seven blanks match the width of "usage: ", so further synopsis lines align under the
    // first.
    out += (first ? "usage: " : "       ") + help.usage.substr(start, end - start) + "\n";
    first = false;
    start = end + 1;
  }
  out += "\n" + help.summary;

  // The two built-in options are added to a copy, since the reader knows them without a row.
  std::vector<OptionDescription> all = options;
  all.push_back({"--help", false, "", "show this help and exit"});
  all.push_back({"--version", false, "", "show the version and exit"});
  // An option's text is filled into the column beside it, so that no line
  // of the help is wider than a terminal of 80 columns.
  constexpr size_t kHelpColumn = 24;
  constexpr size_t kHelpWidth = 80;
  out += "\nOptions:\n";
  for (const OptionDescription& option : all) {
    std::string head = "  " + option.name + (option.takesValue ? " " + option.valueName : "");
    const std::vector<std::string> lines = FillLines(option.help, kHelpWidth - kHelpColumn);
    // At least two blanks must separate name and text: a head of 22 characters still fits, one of
    // 23 gets its own line. "  --socket PATH" is 15 long and is padded with 9 blanks.
    if (head.size() + 2 > kHelpColumn) {
      out += head + "\n" + std::string(kHelpColumn, ' ') + lines[0] + "\n";
    } else {
      out += head + std::string(kHelpColumn - head.size(), ' ') + lines[0] + "\n";
    }
    for (size_t i = 1; i < lines.size(); ++i) out += std::string(kHelpColumn, ' ') + lines[i] + "\n";
  }
  if (!help.files.empty()) out += "\nFiles:\n" + help.files;
  if (!help.environment.empty()) out += "\nEnvironment:\n" + help.environment;
  if (!help.exitStatus.empty()) out += "\nExit status:\n" + help.exitStatus;
  return out;
}

std::string ProgramVersionText(const std::string& name) {
  return name + " (SHIPTAB) " + ShiptabVersion() + "\n";
}

const char* ShiptabVersion() { return SHIPTAB_VERSION; }

int RefuseCommandLine(const std::string& name, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
  return kCommandLineExitStatus;
}

std::optional<int> ParseCommandLineWithoutOptions(const ProgramHelp& help,
                                                  const std::vector<std::string>& arguments) {
  struct Nothing {};
  static const std::vector<CommandOption<Nothing>> none;
  Nothing nothing;
  // No operand list is passed, so any argument other than the built-in help and version options is
  // refused.
  return ParseProgramCommandLine(help, none, arguments, nothing);
}

}  // namespace shiptab

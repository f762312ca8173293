// Reading the printer options of shiptab.
#include "app/printer_options.h"

namespace shiptab {
namespace {

// The value of `name` at `arguments[i]`: "NAME=VALUE", or "NAME" followed by
// the next argument (i moves past it). False when the argument is not this
// option; `missing` set when it is, but the value is not there.
bool OptionValue(const std::vector<std::string>& arguments, size_t& i, const std::string& name,
                 std::string& value, bool& missing) {
  const std::string& argument = arguments[i];
  // Matches only at the start of the argument, with the equals sign included: "--printer=pdf:out"
  // gives "pdf:out", while "--printers=x" is not this option.
  if (argument.rfind(name + "=", 0) == 0) {
    value = argument.substr(name.size() + 1);
    missing = value.empty();
    return true;
  }
  if (argument != name) return false;
  missing = i + 1 >= arguments.size();
  // Advances the caller's loop index too, so the value is not read again as an argument. It is
  // taken as it stands, even when it begins with dashes.
  if (!missing) value = arguments[++i];
  return true;
}

// The forms of printing/printer_destination.h or label_destination.h,
// indented for --help.
std::string IndentedForms(const char* forms) {
  // A line is added only when its newline is reached, so the text of the forms has to end with
  // one.
  std::string indented;
  std::string line;
  for (const char* p = forms; *p != '\0'; ++p) {
    line += *p;
    if (*p == '\n') {
      indented += "                    " + line;
      line.clear();
    }
  }
  return indented;
}

}  // namespace

// The environment values are read first and the command line then overwrites them, so the option
// wins and the last of several repeated options counts. Each origin string names the source for
// the error message and, when empty, shows that nothing was chosen.
PrinterOptions ReadPrinterOptions(const std::vector<std::string>& arguments, const char* environmentValue,
                                  const char* labelsEnvironmentValue) {
  PrinterOptions options;
  std::string chosen;
  std::string origin;
  if (environmentValue != nullptr && *environmentValue != '\0') {
    chosen = environmentValue;
    origin = "SHIPTAB_PRINTER";
  }
  std::string labels;
  std::string labelsOrigin;
  if (labelsEnvironmentValue != nullptr && *labelsEnvironmentValue != '\0') {
    labels = labelsEnvironmentValue;
    labelsOrigin = "SHIPTAB_LABELS";
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string value;
    bool missing = false;
    // Only sets a flag, and the loop goes on, so a later option with a missing value still ends in
    // an error.
    if (arguments[i] == "--help" || arguments[i] == "-h") {
      options.help = true;
    } else if (OptionValue(arguments, i, "--printer", value, missing)) {
      if (missing) {
        options.error = "--printer needs a destination (file:PATH, queue:NAME, queue: or pdf:DIR)";
        return options;
      }
      chosen = value;
      origin = "--printer";
    } else if (OptionValue(arguments, i, "--keep-pdf", value, missing)) {
      if (missing) {
        options.error = "--keep-pdf needs a folder";
        return options;
      }
      options.keepPdfFolder = value;
    } else if (OptionValue(arguments, i, "--labels", value, missing)) {
      if (missing) {
        options.error = "--labels needs a destination (zpl:queue:NAME, zpl:file:PATH or pdf:DIR)";
        return options;
      }
      labels = value;
      labelsOrigin = "--labels";
    } else {
      options.programArguments.push_back(arguments[i]);
    }
  }
  // Parsed only after the loop, so just the winning value is judged: a malformed SHIPTAB_PRINTER
  // does not matter when --printer replaces it. With no origin the default destination stays.
  if (!origin.empty()) {
    const Result<PrinterDestination> parsed = ParsePrinterDestination(chosen);
    if (!parsed.ok()) {
      options.error = origin + ": " + parsed.status().message();
      return options;
    }
    options.destination = *parsed;
  }
  // Reached only when the printer destination was accepted, so at most one error is reported.
  // Without a choice, labels stays unset.
  if (!labelsOrigin.empty()) {
    Result<LabelDestination> parsed = ParseLabelDestination(labels);
    if (!parsed.ok()) {
      options.error = labelsOrigin + ": " + parsed.status().message();
      return options;
    }
    options.labels = *parsed;
  }
  return options;
}

std::string ShiptabUsage() {
  // The explicit std::string lets the + operators join the literals with the indented forms.
  return std::string(
             "usage: shiptab [--printer DEST] [--labels DEST] [--keep-pdf DIR] [/BT]\n"
             "\n"
             "  --printer DEST  where printouts go (also SHIPTAB_PRINTER=DEST; the option wins):\n") +
         IndentedForms(kPrinterDestinationForms) +
         "                  default: file:lpt1.prn in the data directory\n"
         "  --labels DEST   where shipping labels and COD tags go (also SHIPTAB_LABELS=DEST):\n" +
         IndentedForms(kLabelDestinationForms) +
         "                  default: with the other printouts, as text\n"
         "  --keep-pdf DIR  also keep a PDF of every manifest printed in DIR\n"
         "  /BT             leave the record manager running at exit\n";
}

}  // namespace shiptab

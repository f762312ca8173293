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
  if (argument.rfind(name + "=", 0) == 0) {
    value = argument.substr(name.size() + 1);
    missing = value.empty();
    return true;
  }
  if (argument != name) return false;
  missing = i + 1 >= arguments.size();
  if (!missing) value = arguments[++i];
  return true;
}

}  // namespace

PrinterOptions ReadPrinterOptions(const std::vector<std::string>& arguments, const char* environmentValue) {
  PrinterOptions options;
  std::string chosen;
  std::string origin;
  if (environmentValue != nullptr && *environmentValue != '\0') {
    chosen = environmentValue;
    origin = "SHIPTAB_PRINTER";
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string value;
    bool missing = false;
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
    } else {
      options.programArguments.push_back(arguments[i]);
    }
  }
  if (!origin.empty()) {
    const Result<PrinterDestination> parsed = ParsePrinterDestination(chosen);
    if (!parsed.ok()) {
      options.error = origin + ": " + parsed.status().message();
      return options;
    }
    options.destination = *parsed;
  }
  return options;
}

std::string ShiptabUsage() {
  return std::string(
             "usage: shiptab [--printer DEST] [--keep-pdf DIR] [/BT]\n"
             "\n"
             "  --printer DEST  where printouts go (also SHIPTAB_PRINTER=DEST; the option wins):\n") +
         [] {
           std::string forms;
           std::string line;
           for (const char* p = kPrinterDestinationForms; *p != '\0'; ++p) {
             line += *p;
             if (*p == '\n') {
               forms += "                    " + line;
               line.clear();
             }
           }
           return forms;
         }() +
         "                  default: file:lpt1.prn in the data directory\n"
         "  --keep-pdf DIR  also keep a PDF of every manifest printed in DIR\n"
         "  /BT             leave the record manager running at exit\n";
}

}  // namespace shiptab

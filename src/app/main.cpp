// shiptab: the shipping log. Reads the command line (--help, --version, the
// printer options; an unknown option ends it with status 2), opens the
// printer destination and the label destination when one is given (an
// unusable one is told on standard error and the program does not start),
// starts the record manager beside it when none listens
// (records/record_manager_autostart.h), opens the console on the
// terminal and runs the program; "/BT" anywhere on the command line leaves
// the record manager loaded at exit.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/printer_options.h"
#include "records/record_manager_autostart.h"
#include "app/shiptab.h"
#include "printing/label_destination.h"
#include "printing/label_sink.h"
#include "printing/printer_port.h"
#include "printing/printer_setup.h"
#include "records/keyword_layer.h"
#include "terminal/console.h"
#include "terminal/terminal_console.h"

int main(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  shiptab::ShiptabCommandLine commandLine;
  if (auto status = shiptab::ParseShiptabCommandLine(all, commandLine)) return *status;
  const shiptab::PrinterOptions options =
      shiptab::ReadPrinterOptions(all, std::getenv("SHIPTAB_PRINTER"), std::getenv("SHIPTAB_LABELS"));
  if (!options.error.empty()) {
    std::fprintf(stderr, "shiptab: %s\n", options.error.c_str());
    return 2;
  }
  shiptab::Result<std::unique_ptr<shiptab::PrinterPort>> printer =
      shiptab::OpenPrinterDestination(options.destination, options.keepPdfFolder);
  if (!printer.ok()) {
    std::fprintf(stderr, "shiptab: %s\n", printer.status().message().c_str());
    return 1;
  }
  if (options.labels) {
    shiptab::Result<std::unique_ptr<shiptab::LabelSink>> labels = shiptab::OpenLabelDestination(*options.labels);
    if (!labels.ok()) {
      std::fprintf(stderr, "shiptab: %s\n", labels.status().message().c_str());
      return 1;
    }
    shiptab::SetActiveLabelSink(std::move(*labels));
  }
  shiptab::SetActivePrinterPort(std::move(printer).value());
  const std::vector<std::string>& arguments = options.programArguments;
  const bool started = shiptab::StartRecordManagerWhenNoneListens();
  try {
    shiptab::SetActiveConsole(shiptab::OpenTerminalConsole());
  } catch (const shiptab::ConsoleUnavailable& e) {
    // A record manager started for this run does not outlive it.
    if (started) shiptab::StopRecordManager();
    std::fprintf(stderr, "shiptab: %s\n", e.what());
    return 1;
  }
  int code = 1;
  try {
    code = shiptab::RunShiptab(arguments);
  } catch (const shiptab::ConsoleUnavailable& e) {
    shiptab::SetActiveConsole(nullptr);
    std::fprintf(stderr, "shiptab: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    // Whatever else escapes: the terminal is given back before the message.
    shiptab::SetActiveConsole(nullptr);
    std::fprintf(stderr, "shiptab: stopped by an unexpected error: %s\n", e.what());
    return 1;
  } catch (...) {
    shiptab::SetActiveConsole(nullptr);
    std::fprintf(stderr, "shiptab: stopped by an unexpected error\n");
    return 1;
  }
  shiptab::SetActiveConsole(nullptr);
  return code;
}

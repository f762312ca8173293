// shiptab: the shipping log. Reads the printer options and opens the
// printer destination (a wrong or unusable one is told on standard error
// and the program does not start), opens the console on the terminal and
// runs the program; "/BT" anywhere on the command line leaves the record
// manager loaded at exit.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <cstdlib>

#include "app/printer_options.h"
#include "app/shiptab.h"
#include "platform/console.h"
#include "platform/printer_port.h"
#include "platform/printer_setup.h"
#include "platform/terminal_console.h"

int main(int argc, char** argv) {
  const shiptab::PrinterOptions options =
      shiptab::ReadPrinterOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv("SHIPTAB_PRINTER"));
  if (options.help) {
    std::fputs(shiptab::ShiptabUsage().c_str(), stdout);
    return 0;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "shiptab: %s\n", options.error.c_str());
    return 2;
  }
  shiptab::PrinterSetup printer = shiptab::OpenPrinterDestination(options.destination, options.keepPdfFolder);
  if (!printer.port) {
    std::fprintf(stderr, "shiptab: %s\n", printer.error.c_str());
    return 1;
  }
  shiptab::SetActivePrinterPort(std::move(printer.port));
  const std::vector<std::string>& arguments = options.programArguments;
  try {
    shiptab::SetActiveConsole(shiptab::OpenTerminalConsole());
  } catch (const shiptab::ConsoleUnavailable& e) {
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

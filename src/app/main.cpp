// shiptab: the shipping log. Opens the console on the terminal and runs the
// program; "/BT" anywhere on the command line leaves the record manager
// loaded at exit.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/shiptab.h"
#include "platform/console.h"
#include "platform/terminal_console.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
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

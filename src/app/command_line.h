// The command line of shiptab: its option table, its --help text and the
// reading of the arguments before the console opens. "/BT" anywhere (in
// any case) keeps the record manager loaded at exit; other arguments that
// are not options are ignored, as they always were; an unknown "--" option
// is refused. Touches only standard output and standard error; relies on
// platform/program_options.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/program_options.h"

namespace shiptab {

// What the options of the command line set. The arguments themselves still
// reach RunShiptab unchanged ("/BT" is read there).
struct ShiptabCommandLine {};

// The option table: one row per option.
const std::vector<CommandOption<ShiptabCommandLine>>& ShiptabOptions();

// The text of shiptab --help, paragraph by paragraph.
const ProgramHelp& ShiptabHelp();

// Reads `arguments` (after the program name) into `line`. Returns no value
// when the program is to run, or the exit status after --help, --version
// (0) or a refused option (2, one line on standard error).
std::optional<int> ParseShiptabCommandLine(const std::vector<std::string>& arguments,
                                           ShiptabCommandLine& line);

}  // namespace shiptab

// The command line of shiptab.
#include "app/command_line.h"

namespace shiptab {

// The table is built on the first call and shared by later ones. Its apply functions ignore all
// three arguments and return true, so they store nothing in ShiptabCommandLine, which has no
// fields, and don't look at the form of DEST or DIR: "--printer abc" gets the same answer from
// them as "--printer file:out.prn". A new option whose value is needed here would need both a
// field in that struct and a function that fills it.
const std::vector<CommandOption<ShiptabCommandLine>>& ShiptabOptions() {
  // {name, takes a value, apply, value name, help}
  // The printer options are read again, with SHIPTAB_PRINTER, by
  // app/printer_options.h; here they are known, checked for a value and told.
  static const std::vector<CommandOption<ShiptabCommandLine>> options = {
      {"--printer", true,
       [](ShiptabCommandLine&, const std::string&, std::string&) { return true; }, "DEST",
       "where printouts go: file:PATH (default file:lpt1.prn), queue:NAME, queue:\n"
       "(the scheduler's default queue) or pdf:DIR; also SHIPTAB_PRINTER=DEST"},
      {"--keep-pdf", true,
       [](ShiptabCommandLine&, const std::string&, std::string&) { return true; }, "DIR",
       "also keep a PDF of every manifest printed in DIR"},
      {"--labels", true,
       [](ShiptabCommandLine&, const std::string&, std::string&) { return true; }, "DEST",
       "where shipping labels and COD tags go, for a 4x6 in label: zpl:queue:NAME\n"
       "(ZPL, one raw job per run of labels), zpl:queue:, zpl:file:PATH or pdf:DIR\n"
       "(one PDF per run, a page per label); also SHIPTAB_LABELS=DEST. Default:\n"
       "with the other printouts"},
  };
  // The reference stays valid after the return because the vector is static; as a plain local it
  // would dangle.
  return options;
}

// The texts are matched to the fields of ProgramHelp by position alone: name, usage, description,
// files, environment, exit statuses. Neighbouring literals join into one string, so the comma
// after each block is what ends a field; dropping one would merge two blocks and move the later
// ones up a place.
const ProgramHelp& ShiptabHelp() {
  static const ProgramHelp help = {
      "shiptab",
      "shiptab [OPTION]... [/BT]\n",
      "The shipping log of SHIPTAB, in the terminal (at least 80 x 25). The operator\n"
      "keys in each package of the day's pickup; SHIPTAB finds its zone, computes its\n"
      "charge from the rate charts, prints shipping labels, COD tags and the\n"
      "manifest, and keeps the shipping and billing history, the charts, the\n"
      "shipper's settings and a customer database. It works on the data directory\n"
      "it is started in.\n"
      "\n"
      "The keyed files live in the record manager recmgr. When none answers at\n"
      "start-up, shiptab starts the recmgr beside it (same directory) unless\n"
      "SHIPTAB_NO_AUTOSTART is set. At exit it stops the record manager unless\n"
      "/BT is given (anywhere on the command line, in any case). Other arguments\n"
      "are ignored.\n",
      "  in the current directory:\n"
      "  shiptab.dat, upshist.dat, upsbill.dat, upscust.dat\n"
      "                                         keyed files (through recmgr)\n"
      "  upszone.dat, upsczone.dat, upsrates.dat, upsshipr.dat, upsno.dat, LABELSET.DAT\n"
      "                                         charts and settings\n"
      "  lpt1.prn                               the printer: a file, a FIFO or a link\n"
      "                                         to a printer device\n"
      "  shiptab.lck                            held while shiptab runs\n",
      "  SHIPTAB_RECMGR_SOCKET    the record manager's socket (default\n"
      "                           $XDG_RUNTIME_DIR/shiptab/recmgr.sock)\n"
      "  SHIPTAB_RECMGR_OWNER     a further user trusted to run the record manager\n"
      "  SHIPTAB_RECMGR_TIMEOUT   seconds to wait for an answer (default 30)\n"
      "  SHIPTAB_NO_AUTOSTART     when set, no record manager is started\n"
      "  SHIPTAB_PRINTER          the printer destination when --printer is not given\n"
      "  SHIPTAB_LABELS           the label destination when --labels is not given\n"
      "  TERM                     the terminal\n",
      "  0  ended with Quit to DOS\n"
      "  1  the terminal is unusable, no record manager answered, a data file cannot\n"
      "     be used, or the operator ended the program after a failure\n"
      "  2  wrong command line\n",
  };
  return help;
}

// Supplies this program's help and option table to the shared parser and passes its answer on
// unchanged. With the present table no option alters `line`.
std::optional<int> ParseShiptabCommandLine(const std::vector<std::string>& arguments,
                                           ShiptabCommandLine& line) {
  // Gathers the arguments that aren't options and is dropped on return. For "--labels pdf:out
  // /bt", "pdf:out" goes with --labels as its value, while "/bt" lands here without being refused.
  std::vector<std::string> ignored;  // "/BT" and the rest: read by RunShiptab
  return ParseProgramCommandLine(ShiptabHelp(), ShiptabOptions(), arguments, line, &ignored);
}

}  // namespace shiptab

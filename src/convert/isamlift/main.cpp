// isamlift: imports the oldest shipping history, the ISAM table "UPSTable"
// of "upshist.dat", into a keyed history of the record manager. Run once by
// hand in the data directory; takes no arguments but --help and --version;
// needs the record manager.
#include <iostream>

#include "convert/common/isam_import.h"
#include "platform/program_options.h"

namespace {

const shiptab::ProgramHelp kHelp = {
    "isamlift",
    "isamlift\n",
    "Converts the oldest SHIPTAB history: \"upshist.dat\", an SQLite database with\n"
    "the table \"UPSTable\" of 20 columns, is renamed \"oupshist.dat\" and copied\n"
    "row by row into a new keyed \"upshist.dat\" of 229-byte rows. Run it once in\n"
    "the data directory, with the record manager started; it names every row it\n"
    "copies and says what it copied and left out. It stops without changing\n"
    "anything when \"oupshist.dat\" is already there, \"upshist.dat\" is missing\n"
    "or not such a table, or no record manager answers. Run layoutlift next.\n",
    "  upshist.dat    read as the old table, then made anew (through recmgr)\n"
    "  oupshist.dat   the old table, renamed\n",
    "  SHIPTAB_RECMGR_SOCKET   the record manager's socket\n",
    "  0  converted\n"
    "  1  stopped (the message says why)\n"
    "  2  wrong command line\n",
};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = shiptab::ParseCommandLineWithoutOptions(kHelp, {argv + 1, argv + argc})) return *status;
  shiptab::ConversionResult result = shiptab::RunIsamImport(std::cout);
  std::cout << result.message << std::flush;
  return result.exitStatus();
}

// layoutlift: converts a shipping history of 241-byte records with 6-character
// references into the current shipment entries. Run once by hand in the data
// directory; takes no arguments but --help and --version; needs the record
// manager.
#include <iostream>

#include "convert/common/layout_conversion.h"
#include "platform/program_options.h"

namespace {

const shiptab::ProgramHelp kHelp = {
    "layoutlift",
    "layoutlift\n",
    "Converts a keyed SHIPTAB history of the older layouts (241-byte records with\n"
    "6-character references): \"upshist.dat\" is renamed \"oupshist.dat\" and copied\n"
    "record by record into a new \"upshist.dat\" of current entries. Run it once\n"
    "in the data directory, with the record manager started; after isamlift, move\n"
    "\"oupshist.dat\" away first. It says what it copied and left out, and stops\n"
    "without changing anything when \"oupshist.dat\" is already there,\n"
    "\"upshist.dat\" is missing or no record manager answers.\n",
    "  upshist.dat    read as the old history, then made anew (through recmgr)\n"
    "  oupshist.dat   the old history, renamed\n",
    "  SHIPTAB_RECMGR_SOCKET   the record manager's socket\n",
    "  0  converted\n"
    "  1  stopped (the message says why)\n"
    "  2  wrong command line\n",
};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = shiptab::ParseCommandLineWithoutOptions(kHelp, {argv + 1, argv + argc})) return *status;
  shiptab::ConversionResult result = shiptab::RunLayoutConversion(std::cout);
  std::cout << result.message << std::flush;
  return result.exitStatus();
}

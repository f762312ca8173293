// shipsplit: moves the shipper settings from record 1 of "upsrates.dat" into
// "upsshipr.dat". Run once by hand in the data directory; takes no
// arguments but --help and --version; uses no keyed files.
#include <iostream>

#include "convert/common/shipper_split.h"
#include "platform/program_options.h"

namespace {

const shiptab::ProgramHelp kHelp = {
    "shipsplit",
    "shipsplit\n",
    "Moves the shipper settings that earlier versions of SHIPTAB kept in record 1\n"
    "of the rate file \"upsrates.dat\" into record 1 of \"upsshipr.dat\". Run it once\n"
    "in the data directory; it needs no record manager. It stops, changing\n"
    "nothing, when \"upsrates.dat\" is missing or its record 1 holds no settings.\n",
    "  upsrates.dat   read\n"
    "  upsshipr.dat   record 1 written (created when missing)\n",
    "",
    "  0  moved\n"
    "  1  stopped (the message says why)\n"
    "  2  wrong command line\n",
};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = shiptab::ParseCommandLineWithoutOptions(kHelp, {argv + 1, argv + argc})) return *status;
  shiptab::ConversionResult result = shiptab::RunShipperSplit();
  std::cout << result.message << std::flush;
  return result.exitStatus();
}

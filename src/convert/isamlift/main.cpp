// isamlift: imports the oldest shipping history, the ISAM table "UPSTable"
// of "upshist.dat", into a keyed history of the record manager. Run once by
// hand in the data directory; takes no arguments; needs the record manager.
#include <iostream>

#include "convert/common/isam_import.h"

int main() {
  shiptab::ConversionResult result = shiptab::RunIsamImport(std::cout);
  std::cout << result.message << std::flush;
  return result.exitStatus();
}

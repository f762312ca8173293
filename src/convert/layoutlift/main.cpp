// layoutlift: converts a shipping history of 241-byte records with 6-character
// references into the current shipment entries. Run once by hand in the data
// directory; takes no arguments; needs the record manager.
#include <iostream>

#include "convert/common/layout_conversion.h"

int main() {
  shiptab::ConversionResult result = shiptab::RunLayoutConversion(std::cout);
  std::cout << result.message << std::flush;
  return result.exitStatus();
}

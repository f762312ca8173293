// Code 128 barcodes encoded by libzint (zint.h): the bars of a symbol as
// rectangles measured in modules (the width of the narrowest bar), for a
// drawing to scale. No encoding of our own; libzint picks the code sets.
// Touches nothing but memory.
#pragma once

#include <string_view>
#include <vector>

#include "platform/status.h"

namespace shiptab {

struct BarcodeBar {
  double x = 0;      // left edge, in modules from the start of the symbol
  double width = 0;  // in modules
};

struct BarcodeBars {
  double width = 0;  // of the whole symbol, in modules, without quiet zones
  std::vector<BarcodeBar> bars;
};

// The bars of the Code 128 symbol of `data` (bytes as they are). Fails with
// InvalidArgument when libzint cannot encode the data (empty, too long).
Result<BarcodeBars> Code128Bars(std::string_view data);

}  // namespace shiptab

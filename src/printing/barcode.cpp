// Code 128 through libzint's vector output.
#include "printing/barcode.h"

#include <zint.h>

#include <memory>
#include <string>

namespace shiptab {
namespace {

struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

}  // namespace

Result<BarcodeBars> Code128Bars(std::string_view data) {
  if (data.empty()) return Status::InvalidArgument("a barcode needs data");
  std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
  if (!symbol) return Status::IoError("libzint has no memory for a barcode");
  symbol->symbology = BARCODE_CODE128;
  symbol->input_mode = DATA_MODE;
  symbol->show_hrt = 0;  // the text under the bars is drawn by the caller
  const std::string bytes(data);
  int result = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()));
  if (result < ZINT_ERROR) result = ZBarcode_Buffer_Vector(symbol.get(), 0);
  if (result >= ZINT_ERROR || symbol->vector == nullptr || symbol->width <= 0) {
    return Status::InvalidArgument("no Code 128 barcode of \"" + bytes + "\": " + symbol->errtxt);
  }
  // Vector units per module (2 at scale 1; the symbol has no quiet zone).
  const double unit = symbol->vector->width / symbol->width;
  BarcodeBars bars;
  bars.width = symbol->width;
  for (const zint_vector_rect* rect = symbol->vector->rectangles; rect != nullptr; rect = rect->next) {
    if (rect->colour != -1) continue;  // only the bars
    bars.bars.push_back(BarcodeBar{rect->x / unit, rect->width / unit});
  }
  return bars;
}

}  // namespace shiptab

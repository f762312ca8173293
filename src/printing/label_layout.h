// The 4 x 6 in label laid out once for both label forms: a label's fields
// become lines of text, Code 128 barcodes and rules at places measured in
// the dots of a 203 dpi thermal printer (812 x 1218 dots). The ZPL writer
// (printing/zpl_label.h) sends these places to the printer as they are; the
// PDF writer (printing/pdf_label.h) draws them on a 4 x 6 in page. Pure
// computation; text stays code page 437.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "printing/label_sink.h"

namespace shiptab {

constexpr int kLabelDotsPerInch = 203;
constexpr int kLabelWidthDots = 812;    // 4 in
constexpr int kLabelHeightDots = 1218;  // 6 in
constexpr int kLabelMarginDots = 24;

// One line of text: its top left corner, its character height and the room
// it has across (the text is narrowed to fit, never cut).
struct LabelText {
  int x = 0;
  int y = 0;
  int height = 0;
  int width = 0;
  std::string text;  // code page 437
};

// A Code 128 barcode, centred across the label, its data in readable text
// under the bars (kBarcodeTextDots high, kBarcodeTextGapDots below them).
struct LabelBarcode {
  int y = 0;
  int height = 0;       // of the bars
  int moduleWidth = 0;  // dots of the narrowest bar
  std::string data;     // printable ASCII
};
constexpr int kBarcodeTextDots = 28;
constexpr int kBarcodeTextGapDots = 6;

// A filled rectangle (a rule across the label).
struct LabelRule {
  int x = 0;
  int y = 0;
  int width = 0;
  int thickness = 0;
};

struct LabelDrawing {
  std::vector<LabelText> texts;
  std::vector<LabelBarcode> barcodes;
  std::vector<LabelRule> rules;
};

// True when `data` can be a barcode here: not empty, printable ASCII only
// (Code 128 subset B).
bool IsBarcodeData(std::string_view data);

// The drawing of `label`, top to bottom: for a COD tag the amount to
// collect, the instructions, the ship date and the alternate control
// number; the shipper (name, address, city line, UPS shipper number); the
// consignee in large type (company, attention, address, city, state and
// ZIP, country); the barcode of the ZIP or postal code; the barcode of the
// reference. Empty fields take no line; a barcode whose data is not
// barcode data (IsBarcodeData) is left out, its text shown instead.
// Everything lies inside the label's margins.
LabelDrawing LayOutLabel(const LabelFields& label);

}  // namespace shiptab

// Writing a label's drawing as ZPL II.
#include "printing/zpl_label.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "printing/label_layout.h"

namespace shiptab {
namespace {

// The scalable font's characters are about this wide for their height
// (capitals and digits of the condensed face, with room to spare).
constexpr double kAdvancePerHeight = 0.6;
constexpr int kNarrowestDots = 10;

std::string HexEscape(unsigned char byte) {
  char text[4];
  std::snprintf(text, sizeof text, "_%02X", byte);
  return text;
}

std::string Number(int n) { return std::to_string(n); }

// The character width that lets `text` fit its room: its height, or less.
int CharacterWidth(const LabelText& text) {
  const double wanted = static_cast<double>(text.text.size()) * kAdvancePerHeight * text.height;
  if (wanted <= text.width) return text.height;
  const int width = static_cast<int>(text.width / (static_cast<double>(text.text.size()) * kAdvancePerHeight));
  return std::max(width, kNarrowestDots);
}

std::string TextField(const LabelText& text) {
  return "^FO" + Number(text.x) + "," + Number(text.y) + "^A0N," + Number(text.height) + "," +
         Number(CharacterWidth(text)) + "^FH^FD" + ZplFieldData(text.text) + "^FS\n";
}

// ^BC in subset B (">:"); a ">" of the data is written "><", as ^BC reads it.
std::string BarcodeField(const LabelBarcode& barcode) {
  std::string data = ">:";
  for (char ch : barcode.data) data += ch == '>' ? std::string("><") : std::string(1, ch);
  const int width = Code128SubsetBModules(barcode.data.size()) * barcode.moduleWidth;
  const int x = std::max((kLabelWidthDots - width) / 2, 0);
  return "^BY" + Number(barcode.moduleWidth) + ",3," + Number(barcode.height) + "\n^FO" + Number(x) + "," +
         Number(barcode.y) + "^BCN," + Number(barcode.height) + ",Y,N,N^FH^FD" + ZplFieldData(data) + "^FS\n";
}

std::string RuleField(const LabelRule& rule) {
  return "^FO" + Number(rule.x) + "," + Number(rule.y) + "^GB" + Number(rule.width) + "," +
         Number(rule.thickness) + "," + Number(rule.thickness) + "^FS\n";
}

}  // namespace

std::string ZplFieldData(std::string_view text) {
  std::string data;
  data.reserve(text.size());
  for (char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    if (ch == '^' || ch == '~' || ch == '_') {
      data += HexEscape(code);
    } else if (code >= 32 && code <= 126) {
      data += ch;
    } else {
      for (char byte : Cp437ToUtf8(code)) data += HexEscape(static_cast<unsigned char>(byte));
    }
  }
  return data;
}

std::string ZplOfLabel(const LabelFields& label) {
  const LabelDrawing drawing = LayOutLabel(label);
  std::string zpl = "^XA\n^CI28\n^PW" + Number(kLabelWidthDots) + "\n^LL" + Number(kLabelHeightDots) +
                    "\n^LH0,0\n";
  for (const LabelRule& rule : drawing.rules) zpl += RuleField(rule);
  for (const LabelText& text : drawing.texts) zpl += TextField(text);
  for (const LabelBarcode& barcode : drawing.barcodes) zpl += BarcodeField(barcode);
  zpl += "^XZ\n";
  return zpl;
}

}  // namespace shiptab

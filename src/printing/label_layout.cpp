// The places of a label's text, barcodes and rules.
#include "printing/label_layout.h"

namespace shiptab {
namespace {

constexpr int kRoomAcross = kLabelWidthDots - 2 * kLabelMarginDots;

// Stacks the label's parts from the top margin down.
class Stack {
 public:
  explicit Stack(LabelDrawing& drawing) : drawing_(drawing) {}
  // A line of text `height` high with `gap` dots under it; nothing for an
  // empty text.
  void Line(const std::string& text, int height, int gap) {
    if (text.empty()) return;
    drawing_.texts.push_back(LabelText{kLabelMarginDots, y_, height, kRoomAcross, text});
    y_ += height + gap;
  }
  // Two texts side by side on one line, the second from `secondX`.
  void Pair(const std::string& first, const std::string& second, int secondX, int height, int gap) {
    drawing_.texts.push_back(LabelText{kLabelMarginDots, y_, height, secondX - kLabelMarginDots - 16, first});
    drawing_.texts.push_back(LabelText{secondX, y_, height, kLabelWidthDots - kLabelMarginDots - secondX, second});
    y_ += height + gap;
  }
  void Rule() {
    y_ += 2;
    drawing_.rules.push_back(LabelRule{kLabelMarginDots, y_, kRoomAcross, 4});
    y_ += 4 + 12;
  }
  // The barcode of `data` with its caption above it; the text alone when
  // `data` cannot be a barcode.
  void Barcode(const std::string& caption, const std::string& data, int height) {
    if (data.empty()) return;
    Line(caption, 24, 8);
    if (!IsBarcodeData(data)) {
      Line(data, 48, 12);
      return;
    }
    drawing_.barcodes.push_back(LabelBarcode{y_, height, 3, data});
    y_ += height + kBarcodeTextGapDots + kBarcodeTextDots + 12;
  }

 private:
  LabelDrawing& drawing_;
  int y_ = kLabelMarginDots;
};

std::string Joined(const std::string& first, const std::string& separator, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + separator + second;
}

}  // namespace

bool IsBarcodeData(std::string_view data) {
  if (data.empty()) return false;
  for (char ch : data) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < 32 || code > 126) return false;
  }
  return true;
}

LabelDrawing LayOutLabel(const LabelFields& label) {
  const bool codTag = label.kind == LabelFields::Kind::kCodTag;
  LabelDrawing drawing;
  Stack stack(drawing);
  if (codTag) {
    stack.Pair("C.O.D.", "COLLECT $" + label.codAmount, 230, 64, 14);
    stack.Line(label.instructions, 40, 8);
    stack.Line(Joined(label.shipDate.empty() ? "" : "SHIP DATE " + label.shipDate, "     ",
                      label.altControl.empty() ? "" : "ALT CONTROL " + label.altControl),
               28, 4);
    stack.Rule();
  }
  stack.Line("FROM:", 22, 6);
  stack.Line(label.shipperName, 34, 6);
  stack.Line(label.shipperAddress, 30, 4);
  stack.Line(label.shipperCityStateZip, 30, 8);
  stack.Line(label.shipperNumber.empty() ? "" : "UPS SHIPPER NO " + label.shipperNumber, 30, 4);
  stack.Rule();
  stack.Line("SHIP TO:", 24, 8);
  stack.Line(label.company, 60, 8);
  stack.Line(label.attention.empty() ? "" : "ATTN: " + label.attention, 44, 8);
  stack.Line(label.address, 44, 8);
  stack.Line(Joined(Joined(label.city, ", ", label.state), "  ", label.zip), 60, 8);
  stack.Line(label.country, 44, 8);
  stack.Rule();
  // A shipping label has the COD tag's room for taller bars.
  stack.Barcode("POSTAL CODE", label.zip, codTag ? 100 : 140);
  stack.Rule();
  stack.Barcode("PKG ID / REFERENCE", label.reference, codTag ? 160 : 240);
  return drawing;
}

}  // namespace shiptab

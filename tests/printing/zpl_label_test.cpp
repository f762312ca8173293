// Labels in ZPL II: a run of labels gives one ^XA ... ^XZ format per label,
// its ^BC barcodes hold the reference and the postal code, every field
// starts inside the 812 x 1218 dot label and the layout stays inside its
// margins even with every field at its longest, and field data carries
// ^, ~, _ and non-ASCII names only as ^FH hex escapes (UTF-8 under ^CI28),
// so the ZPL is printable ASCII throughout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/label_layout.h"
#include "printing/zpl_label.h"
#include "support/sample_label.h"

namespace shiptab {
namespace {

// Every field at the longest the records allow, on a COD tag (or a
// shipping label) that also names a country: the most a label can hold.
LabelFields FullestLabel(LabelFields::Kind kind) {
  LabelFields label;
  label.kind = kind;
  label.shipperName = std::string(40, 'W');
  label.shipperAddress = std::string(40, 'M');
  label.shipperCityStateZip = std::string(40, 'W');
  label.shipperNumber = std::string(10, 'W');
  label.company = std::string(30, 'W');
  label.attention = std::string(30, 'M');
  label.address = std::string(30, 'W');
  label.city = std::string(18, 'W');
  label.state = std::string(30, 'W');
  label.zip = "WWW WWW";
  label.country = "CANADA";
  label.reference = "WWWWWWWWWWW";
  label.codAmount = "999999999.99";
  label.instructions = std::string(20, 'W');
  label.altControl = std::string(10, 'W');
  label.shipDate = "12-31-2099";
  return label;
}

// The formats of a ZPL text, each from ^XA to ^XZ.
std::vector<std::string> Formats(const std::string& zpl) {
  std::vector<std::string> formats;
  for (size_t at = zpl.find("^XA"); at != std::string::npos; at = zpl.find("^XA", at + 1)) {
    const size_t end = zpl.find("^XZ", at);
    formats.push_back(zpl.substr(at, end == std::string::npos ? std::string::npos : end + 3 - at));
  }
  return formats;
}

// The field data of each ^BC barcode of `format` ("^BCN,h,Y,N,N^FH^FD" data "^FS").
std::vector<std::string> BarcodeData(const std::string& format) {
  std::vector<std::string> data;
  for (size_t at = format.find("^BCN,"); at != std::string::npos; at = format.find("^BCN,", at + 1)) {
    const size_t height = at + 5;
    const size_t digits = format.find_first_not_of("0123456789", height);
    const std::string rest = ",Y,N,N^FH^FD";
    if (digits == height || format.compare(digits, rest.size(), rest) != 0) continue;
    const size_t start = digits + rest.size();
    const size_t end = format.find('^', start);
    if (end != std::string::npos && format.compare(end, 3, "^FS") == 0) data.push_back(format.substr(start, end - start));
  }
  return data;
}

// The x and y of every ^FOx,y field origin of `zpl`, with its text.
struct FieldOrigin {
  int x, y;
  std::string text;
};
std::vector<FieldOrigin> FieldOrigins(const std::string& zpl) {
  std::vector<FieldOrigin> origins;
  for (size_t at = zpl.find("^FO"); at != std::string::npos; at = zpl.find("^FO", at + 1)) {
    const size_t comma = zpl.find_first_not_of("0123456789", at + 3);
    if (comma == at + 3 || comma == std::string::npos || zpl[comma] != ',') continue;
    const size_t end = zpl.find_first_not_of("0123456789", comma + 1);
    if (end == comma + 1) continue;
    origins.push_back({std::stoi(zpl.substr(at + 3, comma - at - 3)), std::stoi(zpl.substr(comma + 1, end - comma - 1)),
                       zpl.substr(at, end - at)});
  }
  return origins;
}

TEST(ZplLabelTest, ARunOfLabelsIsOneFormatPerLabelWithItsBarcodes) {
  const std::vector<LabelFields> run = {SampleLabel("10045"), SampleLabel("10046", "M5H 2N2"),
                                        SampleLabel("A>7", "60601")};
  std::string zpl;
  for (const LabelFields& label : run) zpl += ZplOfLabel(label);

  const std::vector<std::string> formats = Formats(zpl);
  ASSERT_EQ(formats.size(), run.size());
  size_t covered = 0;
  for (const std::string& format : formats) covered += format.size() + 1;  // the line end after ^XZ
  EXPECT_EQ(covered, zpl.size()) << "nothing outside the formats";
  const std::vector<std::vector<std::string>> expected = {
      {">:62701", ">:10045"}, {">:M5H 2N2", ">:10046"}, {">:60601", ">:A><7"}};
  for (size_t i = 0; i < formats.size(); ++i) {
    SCOPED_TRACE(run[i].reference);
    EXPECT_EQ(formats[i].find("^XA", 1), std::string::npos) << "one label per format";
    EXPECT_NE(formats[i].find("^CI28\n^PW812\n^LL1218\n"), std::string::npos);
    EXPECT_EQ(BarcodeData(formats[i]), expected[i]) << "subset B; a > of the data written ><";
  }
}

TEST(ZplLabelTest, EveryFieldLiesInsideTheLabel) {
  const LabelFields cases[] = {SampleLabel("10045"), SampleLabel("1"),
                               FullestLabel(LabelFields::Kind::kShippingLabel),
                               FullestLabel(LabelFields::Kind::kCodTag)};
  for (const LabelFields& label : cases) {
    SCOPED_TRACE(label.reference);
    const std::string zpl = ZplOfLabel(label);
    const std::vector<FieldOrigin> origins = FieldOrigins(zpl);
    for (const FieldOrigin& o : origins)
      EXPECT_TRUE(o.x >= 0 && o.x < kLabelWidthDots && o.y >= 0 && o.y < kLabelHeightDots) << o.text;
    EXPECT_GE(origins.size(), 15u);

    // The drawing itself, within the margins: every line, rule and barcode
    // with the text under it, and the bars of the longest data across.
    const LabelDrawing drawing = LayOutLabel(label);
    const int bottom = kLabelHeightDots - kLabelMarginDots;
    for (const LabelText& text : drawing.texts) {
      EXPECT_GE(text.x, kLabelMarginDots) << text.text;
      EXPECT_LE(text.x + text.width, kLabelWidthDots - kLabelMarginDots) << text.text;
      EXPECT_LE(text.y + text.height, bottom) << text.text;
    }
    for (const LabelRule& rule : drawing.rules) EXPECT_LE(rule.y + rule.thickness, bottom);
    ASSERT_EQ(drawing.barcodes.size(), 2u);
    for (const LabelBarcode& barcode : drawing.barcodes) {
      EXPECT_LE(barcode.y + barcode.height + kBarcodeTextGapDots + kBarcodeTextDots, bottom) << barcode.data;
      EXPECT_LE(Code128SubsetBModules(barcode.data.size()) * barcode.moduleWidth,
                kLabelWidthDots - 2 * kLabelMarginDots)
          << barcode.data;
    }
  }
}

TEST(ZplLabelTest, FieldDataIsEscapedAndTheZplIsPrintableAscii) {
  struct Case {
    const char* name;
    std::string text;  // code page 437
    std::string data;
  };
  const Case cases[] = {
      {"plain", "BAXTER HARDWARE", "BAXTER HARDWARE"},
      {"caret and tilde", "A^B~C", "A_5EB_7EC"},
      {"the hex indicator itself", "A_B", "A_5FB"},
      {"a field end in the data", "X^FS^XZ", "X_5EFS_5EXZ"},
      {"u umlaut (cp437 129) as UTF-8", "M\x81LLER", "M_C3_BCLLER"},
      {"e acute and the pound sign", "CAF\x82 \x9C", "CAF_C3_A9 _C2_A3"},
      {"box line (cp437 196)", "\xC4", "_E2_94_80"},
      {"a control code is its glyph, never a raw byte", std::string("A\x01", 2), "A_E2_98_BA"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZplFieldData(c.text), c.data) << c.name;

  LabelFields label = SampleLabel("R^1~2");
  label.company = "M\x81LLER ^ ~ CO";
  label.attention = "_";
  const std::string zpl = ZplOfLabel(label);
  for (char ch : zpl) {
    const auto code = static_cast<unsigned char>(ch);
    EXPECT_TRUE(ch == '\n' || (code >= 32 && code <= 126)) << "byte " << static_cast<int>(code);
  }
  EXPECT_NE(zpl.find("^FDM_C3_BCLLER _5E _7E CO^FS"), std::string::npos) << zpl;
  EXPECT_NE(zpl.find("^FDATTN: _5F^FS"), std::string::npos);
  EXPECT_EQ(BarcodeData(Formats(zpl)[0]), (std::vector<std::string>{">:62701", ">:R_5E1_7E2"}));
  EXPECT_EQ(zpl.find('~'), std::string::npos) << "no tilde command can start inside a field";
}

}  // namespace
}  // namespace shiptab

// Drawing labels into a PDF with cairo and libzint.
#include "printing/pdf_label.h"

#include <cairo-pdf.h>
#include <cairo.h>


#include "printing/barcode.h"
#include "platform/cp437.h"
#include "printing/label_layout.h"
#include "printing/pdf_fonts.h"
#include "printing/pdf_printer_port.h"

namespace shiptab {
namespace {

// Turns label fields into a PDF held in memory and, through the sink, into files. Each label is
// laid out in dots and drawn under a scale that maps dots to points, while cairo streams the
// document into a string. The first barcode that cannot be made stops the drawing, and its status
// is reported ahead of cairo's own. The sink gathers the labels of a run and writes them as one
// file when the run ends; a label added outside a run is written at once.
constexpr char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr char kFontFamily[] = "DejaVu Sans";
constexpr double kBaselinePerHeight = 0.8;  // the baseline below the top of a line, per its height

std::string Utf8(const std::string& cp437) {
  std::string text;
  for (char ch : cp437) text += Cp437ToUtf8(static_cast<uint8_t>(ch));
  return text;
}

// Draws `text` (code page 437) with its top at `y`, `height` high, from
// `x`, or centred on `x` when `centred`; narrowed to `width` dots at most.
void DrawText(cairo_t* cr, const std::string& cp437, double x, double y, double height, double width,
              bool centred) {
  const std::string text = Utf8(cp437);
  cairo_set_font_size(cr, height);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  // Text is narrowed but never widened: an advance of 500 dots in a width of 400 gives 0.8, while
  // 300 in 400 stays at 1.
  const double across = extents.x_advance > width ? width / extents.x_advance : 1.0;
  cairo_save(cr);
  // Centring uses the narrowed advance. The origin moves to the baseline before the scale is set,
  // so narrowing does not shift x; a 50-dot line with its top at 100 has its baseline at 140.
  cairo_translate(cr, centred ? x - extents.x_advance * across / 2 : x, y + height * kBaselinePerHeight);
  cairo_scale(cr, across, 1.0);
  cairo_move_to(cr, 0, 0);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

Status DrawBarcode(cairo_t* cr, const LabelBarcode& barcode) {
  Result<BarcodeBars> bars = Code128Bars(barcode.data);
  if (!bars.ok()) return bars.status();
  const double module = barcode.moduleWidth;
  // The bars count in modules, so the symbol's width is turned into dots before half of the space
  // left over becomes the left edge.
  const double left = (kLabelWidthDots - bars->width * module) / 2;
  for (const BarcodeBar& bar : bars->bars) {
    cairo_rectangle(cr, left + bar.x * module, barcode.y, bar.width * module, barcode.height);
  }
  cairo_fill(cr);
  DrawText(cr, barcode.data, kLabelWidthDots / 2.0, barcode.y + barcode.height + kBarcodeTextGapDots,
           kBarcodeTextDots, kLabelWidthDots - 2 * kLabelMarginDots, true);
  return Status::Ok();
}

// One page, drawn in dots.
Status DrawLabel(cairo_t* cr, const LabelFields& label) {
  const LabelDrawing drawing = LayOutLabel(label);
  cairo_save(cr);
  // From here one unit is one dot: kLabelDotsPerInch of them cover 72 points, so layout values are
  // used unconverted.
  cairo_scale(cr, 72.0 / kLabelDotsPerInch, 72.0 / kLabelDotsPerInch);
  for (const LabelRule& rule : drawing.rules) cairo_rectangle(cr, rule.x, rule.y, rule.width, rule.thickness);
  // Filling also clears the path, so the rules are not drawn again with the bars.
  cairo_fill(cr);
  for (const LabelText& text : drawing.texts) DrawText(cr, text.text, text.x, text.y, text.height, text.width, false);
  Status drawn;
  for (const LabelBarcode& barcode : drawing.barcodes) {
    drawn = DrawBarcode(cr, barcode);
    // Leaves the loop rather than the function, so that cairo_restore still matches cairo_save.
    if (!drawn.ok()) break;
  }
  cairo_restore(cr);
  return drawn;
}

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Result<std::string> RenderLabelsPdf(const std::vector<LabelFields>& labels, const std::string& title) {
  std::string pdf;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(AppendToString, &pdf, kLabelPageWidth, kLabelPageHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "SHIPTAB");
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* face = OpenFontFace(kFontFile, kFontFamily, true);
  cairo_set_font_face(cr, face);
  cairo_set_source_rgb(cr, 0, 0, 0);
  Status drawn;
  for (const LabelFields& label : labels) {
    drawn = DrawLabel(cr, label);
    if (!drawn.ok()) break;
    cairo_show_page(cr);
  }
  // Errors in drawing stay with the context, so its status is read before it is destroyed.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_font_face_destroy(face);
  // Finishing sends the rest of the document to AppendToString; pdf is whole only after this, and
  // the surface status read next covers that last output too.
  cairo_surface_finish(surface);
  const cairo_status_t finished = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (!drawn.ok()) return drawn;
  if (status != CAIRO_STATUS_SUCCESS || finished != CAIRO_STATUS_SUCCESS) {
    return Status::IoError(std::string("label PDF not made: ") +
                           cairo_status_to_string(status != CAIRO_STATUS_SUCCESS ? status : finished));
  }
  return pdf;
}

// --- PdfLabelSink ---

void PdfLabelSink::Write(const std::string& title, const std::vector<LabelFields>& labels) {
  Result<std::string> pdf = RenderLabelsPdf(labels, title);
  if (!pdf.ok()) throw PlatformFailure(FailureKind::Other, pdf.status().message());
  lastFile_ = WriteDatedPdf(folder_, title, *pdf);
}

void PdfLabelSink::StartRun(const std::string&) { labels_.clear(); }

void PdfLabelSink::Add(const LabelFields& label) {
  if (inRun()) {
    labels_.push_back(label);
    return;
  }
  Write("Labels", {label});
}

void PdfLabelSink::FinishRun() {
  // When Write throws, labels_ keeps the run's labels, as it is emptied only once the file is
  // written.
  if (!labels_.empty()) Write(runTitle(), labels_);
  labels_.clear();
}

void PdfLabelSink::Close() {
  // A run cut short by the end of the program is kept as far as it went.
  if (inRun() && !labels_.empty()) {
    try {
      Write(runTitle(), labels_);
    } catch (const PlatformFailure&) {
      // The program is ending; the failure was not the operator's request.
    }
  }
  labels_.clear();
  DropRun();
}

}  // namespace shiptab

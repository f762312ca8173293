// Drawing the report's pages with cairo.
#include "report/pdf_canvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cmath>


namespace shiptab {
namespace {

// Draws text, boxes and lines through one cairo context onto a PDF surface whose output is
// appended to a string in memory. The constructor opens the surface, the context and both faces;
// each drawing method then sets its own colour, so it does not depend on what was drawn before.
// Cairo keeps errors inside its objects, so nothing is reported until Finish, which closes the
// document and hands over the bytes. No drawing may follow a completed Finish, because it destroys
// the context.
constexpr char kFamily[] = "DejaVu Sans";
constexpr char kRegularFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kBoldFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The face from its file, as the PDF printouts open theirs (no fontconfig
// configuration is read then); through fontconfig by family name when the
// file is missing.
cairo_font_face_t* OpenFace(bool bold) {
  const char* file = bold ? kBoldFile : kRegularFile;
  if (::access(file, R_OK) == 0) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file));
    FcPatternAddInteger(pattern, FC_INDEX, 0);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    // A face in error is released here, and the lookup by family name below is tried instead.
    if (cairo_font_face_status(face) == CAIRO_STATUS_SUCCESS) return face;
    cairo_font_face_destroy(face);
  }
  return cairo_toy_font_face_create(kFamily, CAIRO_FONT_SLANT_NORMAL,
                                    bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

// Cairo may deliver the document in many pieces, so each is added at the end; `closure` is the
// string given when the surface was created.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PdfCanvas::PdfCanvas(const std::string& title) {
  surface_ = cairo_pdf_surface_create_for_stream(AppendToString, &bytes_, kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "shiptab-data report");
  cr_ = cairo_create(surface_);
  regular_ = OpenFace(false);
  bold_ = OpenFace(true);
}

// After a completed Finish just the faces are left. Otherwise the surface is still open and may
// write to bytes_ while it is destroyed, which works because members outlive this body.
PdfCanvas::~PdfCanvas() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  if (regular_) cairo_font_face_destroy(regular_);
  if (bold_) cairo_font_face_destroy(bold_);
}

void PdfCanvas::NewPage() {
  cairo_show_page(cr_);
  ++pages_;
}

void PdfCanvas::UseFont(double size, bool bold) {
  cairo_set_font_face(cr_, bold ? bold_ : regular_);
  cairo_set_font_size(cr_, size);
}

double PdfCanvas::TextWidth(const std::string& text, double size, bool bold) {
  UseFont(size, bold);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, text.c_str(), &extents);
  return extents.x_advance;
}

void PdfCanvas::Text(double x, double y, const std::string& text, double size, bool bold, TextAnchor anchor,
                     Colour colour, double angleDegrees) {
  if (text.empty()) return;
  // TextWidth also selects the font that cairo_show_text uses below, so left-anchored text needs
  // this call too.
  const double width = TextWidth(text, size, bold);
  const double shift = anchor == TextAnchor::kLeft ? 0 : anchor == TextAnchor::kCentre ? width / 2 : width;
  cairo_save(cr_);
  // With the origin moved to the anchor, the text turns about that point and the shift runs along
  // the turned baseline: right-anchored text 40 points wide starts at -40.
  cairo_translate(cr_, x, y);
  cairo_rotate(cr_, angleDegrees * M_PI / 180);
  cairo_move_to(cr_, -shift, 0);
  cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
  cairo_show_text(cr_, text.c_str());
  cairo_restore(cr_);
}

void PdfCanvas::Box(double x, double y, double width, double height, Colour colour) {
  cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
  cairo_rectangle(cr_, x, y, width, height);
  cairo_fill(cr_);
}

void PdfCanvas::Line(double x1, double y1, double x2, double y2, double width, Colour colour) {
  cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
  cairo_set_line_width(cr_, width);
  cairo_move_to(cr_, x1, y1);
  cairo_line_to(cr_, x2, y2);
  cairo_stroke(cr_);
}

Result<std::string> PdfCanvas::Finish() {
  // Checked first so that a font failure is named as such; the destructor then frees what is still
  // open.
  if (cairo_font_face_status(regular_) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_status(bold_) != CAIRO_STATUS_SUCCESS) {
    return Status::Unavailable("the DejaVu Sans font cannot be opened (package fonts-dejavu-core)");
  }
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  // Finishing writes out the rest of the document, so the status is read after it and before the
  // surface is released.
  const cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) {
    return Status::IoError(std::string("cairo could not make the PDF: ") + cairo_status_to_string(status));
  }
  return std::move(bytes_);
}

}  // namespace shiptab

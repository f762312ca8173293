// Drawing laid-out sheets into a PDF with cairo.
#include "printing/pdf_printout.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/cp437.h"
#include "printing/paper_layout.h"
#include "printing/pdf_fonts.h"

namespace shiptab {
namespace {

// Draws printer bytes as a PDF held in memory. The sheets are laid out first, then both faces are
// opened and measured, and then each sheet becomes a page of glyphs placed one by one. Measuring
// has to come before drawing: it fills the table that turns codes into glyph indices, and it finds
// the advance from which the font size of each run is worked out.
constexpr char kRegularFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr char kBoldFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
constexpr double kBaseline = 9.0;      // below the top of a line

// One face of the font, with the glyph of every code page 437 code and the
// advance of its characters per unit of em.
struct Face {
  cairo_font_face_t* face = nullptr;
  // Stays 0, the font's missing-glyph index, for codes below 32 and for those the lookup finds
  // nothing for.
  std::array<unsigned long, 256> glyph{};
  // DrawSheet divides by this, so it must stay above zero; 0.6 holds when measuring gives no
  // advance.
  double advancePerEm = 0.6;
};

// Fills the glyph table and the advance of `face` through a scaled font of
// size 1000; false when the face cannot be scaled (no such font).
bool MeasureFace(Face& face) {
  cairo_matrix_t size;
  cairo_matrix_t identity;
  cairo_matrix_init_scale(&size, 1000, 1000);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face.face, &size, &identity, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(scaled);
    return false;
  }
  for (int code = 32; code < 256; ++code) {
    const std::string utf8 = Cp437ToUtf8(static_cast<uint8_t>(code));
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                         &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0) {
      face.glyph[static_cast<size_t>(code)] = glyphs[0].index;
    }
    cairo_glyph_free(glyphs);
  }
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(scaled, "M", &extents);
  // At size 1000 an advance of 602 means 0.602 em. One letter is enough because the font has a
  // fixed pitch.
  if (extents.x_advance > 0) face.advancePerEm = extents.x_advance / 1000.0;
  cairo_scaled_font_destroy(scaled);
  return true;
}

// The regular and bold faces, opened and measured by Open.
class Fonts {
 public:
  Fonts() = default;
  ~Fonts() {
    if (regular_.face) cairo_font_face_destroy(regular_.face);
    if (bold_.face) cairo_font_face_destroy(bold_.face);
  }
  // A copy would destroy the same two faces a second time.
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Call it once per object, since it overwrites the face pointers without releasing earlier ones.
  // When measuring fails, the destructor still releases both faces.
  Status Open() {
    regular_.face = OpenFontFace(kRegularFontFile, "DejaVu Sans Mono", false);
    bold_.face = OpenFontFace(kBoldFontFile, "DejaVu Sans Mono", true);
    if (!MeasureFace(regular_) || !MeasureFace(bold_)) {
      return Status::NotFound("the fixed-pitch font cannot be opened");
    }
    return Status::Ok();
  }
  const Face& face(bool bold) const { return bold ? bold_ : regular_; }

 private:
  Face regular_;
  Face bold_;
};

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void DrawSheet(cairo_t* cr, const PaperSheet& sheet, const Fonts& fonts) {
  std::vector<cairo_glyph_t> glyphs;
  // These three remember the font last set, so runs in the same style do not set it again; the
  // null face makes the first run set it.
  const Face* current = nullptr;
  double currentCell = -1;
  bool currentDouble = false;
  for (const PaperRun& run : sheet.runs) {
    const Face& face = fonts.face(run.bold);
    if (&face != current || run.cellWidth != currentCell || run.doubleWidth != currentDouble) {
      cairo_set_font_face(cr, face.face);
      cairo_matrix_t matrix;
      // Glyphs as wide as their cell; double-width ones keep the height of
      // the single width.
      const double across = run.cellWidth / face.advancePerEm;
      // With an advance of 0.6 em, a 7.2-point cell (10 per inch) gives size 12 both ways; its
      // double-width cell of 14.4 gives 24 across and 12 high.
      cairo_matrix_init_scale(&matrix, across, run.doubleWidth ? across / 2 : across);
      cairo_set_font_matrix(cr, &matrix);
      current = &face;
      currentCell = run.cellWidth;
      currentDouble = run.doubleWidth;
    }
    glyphs.clear();
    const double baseline = run.line * kLineHeight + kBaseline;
    for (size_t i = 0; i < run.codes.size(); ++i) {
      const auto code = static_cast<unsigned char>(run.codes[i]);
      if (code == 255) continue;  // the no-break space draws nothing
      // Each position is worked out from the index and not from the glyph's own advance, so
      // columns stay aligned along the whole run.
      glyphs.push_back(cairo_glyph_t{face.glyph[code], run.x + run.cellWidth * static_cast<double>(i), baseline});
    }
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
}

}  // namespace

Result<std::string> RenderPrintoutPdf(std::string_view bytes, const std::string& title) {
  const std::vector<PaperSheet> sheets = LayOutOnPaper(bytes);
  Fonts fonts;
  // Done before any surface exists, so a failure here leaves only the faces to release, which
  // Fonts does itself.
  if (Status opened = fonts.Open(); !opened.ok()) return opened;
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendToString, &pdf, kSheetWidth, kSheetHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "SHIPTAB");
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const PaperSheet& sheet : sheets) {
    DrawSheet(cr, sheet, fonts);
    // Called for empty sheets too, so they come out as blank pages.
    cairo_show_page(cr);
  }
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  // The end of the document is written here, so pdf is complete only afterwards and the surface
  // status is read after this call.
  cairo_surface_finish(surface);
  const cairo_status_t finished = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (drawn != CAIRO_STATUS_SUCCESS || finished != CAIRO_STATUS_SUCCESS) {
    return Status::IoError(std::string("PDF not made: ") +
                           cairo_status_to_string(drawn != CAIRO_STATUS_SUCCESS ? drawn : finished));
  }
  return pdf;
}

}  // namespace shiptab

// Opening font faces for cairo.
#include "printing/pdf_fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace shiptab {

// Prefers the font file, handed to cairo as a fontconfig pattern that names it, and falls back to
// cairo's choice by family, slant and weight when the file is unreadable or yields a face in
// error.
cairo_font_face_t* OpenFontFace(const char* file, const char* family, bool bold) {
  if (::access(file, R_OK) == 0) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file));
    FcPatternAddInteger(pattern, FC_INDEX, 0);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    // The face holds its own copy of the pattern.
    FcPatternDestroy(pattern);
    if (cairo_font_face_status(face) == CAIRO_STATUS_SUCCESS) return face;
    cairo_font_face_destroy(face);
  }
  return cairo_toy_font_face_create(family, CAIRO_FONT_SLANT_NORMAL,
                                    bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

}  // namespace shiptab

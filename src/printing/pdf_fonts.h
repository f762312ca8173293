// The fonts of the PDF printouts and label PDFs: a font file of the Debian
// font packages opened for cairo, or the face fontconfig finds by name when
// the file is missing. Reads font files only.
#pragma once

#include <cairo.h>

namespace shiptab {

// A cairo face of the font in `file` or, failing that, of `family` in bold
// or regular weight. The caller destroys it (cairo_font_face_destroy).
cairo_font_face_t* OpenFontFace(const char* file, const char* family, bool bold);

}  // namespace shiptab

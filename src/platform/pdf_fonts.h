// The DejaVu faces the PDF documents are drawn in (fonts-dejavu-core), opened
// for cairo from their files, or through fontconfig by family name when a
// file is missing. Touches only the font files; relies on cairo-ft and
// fontconfig.
#pragma once

#include <cairo.h>

namespace shiptab {

enum class DejaVuFace { kSansMono, kSansMonoBold, kSans, kSansBold };

// A new reference to `which` (never null: cairo's own face by family name
// stands in when the file cannot be opened; its status tells whether a font
// was found). The caller releases it with cairo_font_face_destroy.
cairo_font_face_t* OpenDejaVuFace(DejaVuFace which);

}  // namespace shiptab

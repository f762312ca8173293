// Opening the DejaVu faces for cairo.
#include "platform/pdf_fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace shiptab {
namespace {

// Each face is tied to a fixed font file plus a family name and weight. OpenDejaVuFace takes that
// row from FileOf, tries the file through cairo-ft, and falls back to cairo's toy face, picked by
// family and weight, when the file is unreadable or cairo rejects it.
struct FaceFile {
  const char* file;
  const char* family;
  bool bold;
};

FaceFile FileOf(DejaVuFace which) {
  switch (which) {
    case DejaVuFace::kSansMono:
      return {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "DejaVu Sans Mono", false};
    case DejaVuFace::kSansMonoBold:
      return {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono", true};
    case DejaVuFace::kSans:
      return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", false};
    case DejaVuFace::kSansBold:
      return {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans", true};
  }
  return {"", "DejaVu Sans", false};
}

}  // namespace

cairo_font_face_t* OpenDejaVuFace(DejaVuFace which) {
  const FaceFile face = FileOf(which);
  if (::access(face.file, R_OK) == 0) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(face.file));
    FcPatternAddInteger(pattern, FC_INDEX, 0);
    cairo_font_face_t* opened = cairo_ft_font_face_create_for_pattern(pattern);
    // Released before the status is looked at, so both outcomes free it; the face does not need
    // the caller's pattern any more.
    FcPatternDestroy(pattern);
    // cairo reports failure through the face's status, not a null pointer, and a failed face still
    // has to be destroyed.
    if (cairo_font_face_status(opened) == CAIRO_STATUS_SUCCESS) return opened;
    cairo_font_face_destroy(opened);
  }
  return cairo_toy_font_face_create(face.family, CAIRO_FONT_SLANT_NORMAL,
                                    face.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

}  // namespace shiptab

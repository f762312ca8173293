// A printout as a PDF document: the sheets of printing/paper_layout.h drawn
// with cairo in DejaVu Sans Mono (regular and bold, from fonts-dejavu-core;
// through fontconfig by name when those files are missing), one PDF page of
// US Letter per sheet. Each character sits in its cell of the pitch in
// force: the glyphs are scaled across to the cell and keep one height, as a
// printer's compressed and double-width characters do. Blanks draw nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace shiptab {

// The PDF document of `bytes` (printer bytes), titled `title` in its
// metadata; kNotFound when no fixed-pitch font can be opened, kIoError when
// cairo cannot make the document (no memory, say).
Result<std::string> RenderPrintoutPdf(std::string_view bytes, const std::string& title);

}  // namespace shiptab

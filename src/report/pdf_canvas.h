// A PDF document of US Letter pages drawn with cairo into memory, with the
// few things the report draws: text in DejaVu Sans (regular and bold, from
// fonts-dejavu-core, opened from their files as the PDF printouts open
// DejaVu Sans Mono; this library links no printing code),
// lines and filled boxes in a colour, and new pages. Coordinates are points
// from the top left of the page. Touches nothing but memory; relies on
// cairo.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/status.h"

namespace shiptab {

constexpr double kPageWidth = 612;   // US Letter, 8.5 x 11 inches
constexpr double kPageHeight = 792;

struct Colour {
  double red = 0, green = 0, blue = 0;
};

enum class TextAnchor { kLeft, kCentre, kRight };

class PdfCanvas {
 public:
  // A document of one empty page, titled `title` in its metadata.
  explicit PdfCanvas(const std::string& title);
  ~PdfCanvas();
  PdfCanvas(const PdfCanvas&) = delete;
  PdfCanvas& operator=(const PdfCanvas&) = delete;

  // Ends the page and starts the next one.
  void NewPage();
  int pages() const { return pages_; }

  // Draws UTF-8 `text` with its baseline at `y`, its left end, centre or
  // right end at `x`; `angle` turns it (-90 degrees reads upwards).
  void Text(double x, double y, const std::string& text, double size, bool bold = false,
            TextAnchor anchor = TextAnchor::kLeft, Colour colour = {}, double angleDegrees = 0);
  double TextWidth(const std::string& text, double size, bool bold = false);

  void Box(double x, double y, double width, double height, Colour colour);
  void Line(double x1, double y1, double x2, double y2, double width, Colour colour);

  // Ends the document: its bytes, or why cairo could not make them.
  Result<std::string> Finish();

 private:
  void UseFont(double size, bool bold);

  std::string bytes_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_font_face_t* regular_ = nullptr;
  cairo_font_face_t* bold_ = nullptr;
  int pages_ = 1;
};

}  // namespace shiptab

// Text and frames drawn into a screen image.
#include "ui/screen_image.h"

#include "ui/screen_primitives.h"

namespace shiptab {

namespace {

// Both drawing functions write through this bounds test, so a caller may pass positions partly or
// wholly off the image: each such cell is dropped on its own and the rest still lands where it
// belongs.
void PutCell(ScreenBuffer& image, int row, int column, uint8_t character, uint8_t attribute) {
  if (ScreenBuffer::Contains(row, column)) image.at(row, column) = Cell{character, attribute};
}

}  // namespace

void PutText(ScreenBuffer& image, int row, int column, const std::string& text,
             uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i)
    PutCell(image, row, column + static_cast<int>(i), static_cast<uint8_t>(text[i]), attribute);
}

void PutFrame(ScreenBuffer& image, int top, int left, int bottom, int right, int style,
              uint8_t attribute) {
  const FrameCharacters f = FrameCharactersOf(style);
  // The edges leave out the corners, which are written last. In a frame of one row (top equal to
  // bottom) the bottom characters overwrite the top ones.
  for (int c = left + 1; c < right; ++c) {
    PutCell(image, top, c, f.topEdge, attribute);
    PutCell(image, bottom, c, f.bottomEdge, attribute);
  }
  for (int r = top + 1; r < bottom; ++r) {
    PutCell(image, r, left, f.leftEdge, attribute);
    PutCell(image, r, right, f.rightEdge, attribute);
  }
  PutCell(image, top, left, f.topLeft, attribute);
  PutCell(image, top, right, f.topRight, attribute);
  PutCell(image, bottom, left, f.bottomLeft, attribute);
  PutCell(image, bottom, right, f.bottomRight, attribute);
}

}  // namespace shiptab

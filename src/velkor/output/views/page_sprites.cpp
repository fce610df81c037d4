// The sprites, drawn beside the first row of their bytes.
#include "velkor/output/views/page.hpp"

#include <string>

namespace velkor {

using namespace html;

// Relies on the sprites being in address order and on lines coming in rising order, as nextSprite_
// only moves forward. A sprite whose address falls between two lines is passed over undrawn.
void HtmlPageWriter::Page::WriteSprites() {
  const std::vector<PageSprite>& sprites = knowledge_.sprites;
  while (nextSprite_ < sprites.size() && sprites[nextSprite_].address <= lineAddress_) {
    const PageSprite& sprite = sprites[nextSprite_++];
    if (sprite.address == lineAddress_) WriteSprite(sprite);
  }
}

void HtmlPageWriter::Page::WriteSprite(const PageSprite& sprite) {
  // Needs a width of at least 8, as the next line divides by this. A width of 16 gives 2 bytes a
  // row, so 32 bytes make 16 rows; bytes that fill no whole row are left out.
  const size_t rowBytes = static_cast<size_t>(sprite.width / 8);
  const size_t rows = sprite.bytes.size() / rowBytes;
  if (rows == 0) return;
  const auto number = [this](size_t value) { Emit(out_, std::to_string(value)); };
  const auto width = static_cast<size_t>(sprite.width);
  // "sprite-a00e0": no label name holds a "-".
  Emit(out_, "<svg class=\"sprite\" id=\"sprite-");
  Emit(out_, Hex("a", sprite.address).text());
  Emit(out_, "\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"sprite ");
  number(width);
  Emit(out_, " by ");
  number(rows);
  Emit(out_, "\" width=\"");
  number(3 * width);
  Emit(out_, "\" height=\"");
  number(3 * rows);
  Emit(out_, "\" viewBox=\"0 0 ");
  number(width);
  Emit(out_, " ");
  number(rows);
  Emit(out_, "\" shape-rendering=\"crispEdges\"><path fill=\"#1d1d1d\" d=\"");
  for (size_t row = 0; row < rows; ++row) {
    size_t run = width;  // the first set pixel of the run at hand; width: none
    // x goes one past the row, so that a run reaching the right edge is closed too. A byte $3C in
    // row 2 sets pixels 2 to 5: the run opens at 2, closes at x = 6 and gives "M2 2h4v1h-4z".
    for (size_t x = 0; x <= width; ++x) {
      const bool set = x < width && (sprite.bytes[row * rowBytes + x / 8] >> (7 - x % 8) & 1) != 0;
      if (set && run == width) run = x;
      if (set || run == width) continue;
      Emit(out_, "M");
      number(run);
      Emit(out_, " ");
      number(row);
      Emit(out_, "h");
      number(x - run);
      Emit(out_, "v1h-");
      number(x - run);
      Emit(out_, "z");
      run = width;
    }
  }
  Emit(out_, "\"/></svg>");
}

}  // namespace velkor

// Apart from memory_screen.cpp, with the constructor that takes a rasteriser: a program
// that gives the memory screen a font of its own (the Windows one) then links neither the
// rasteriser nor its glyph table.
#include "backends/memory/rasterised_text.h"

#include "backends/memory/memory_screen.h"
#include "platform/display_mode.h"

namespace backends::memory {

RasterisedText::RasterisedText(const text::Rasteriser& rasteriser) : rasteriser_(rasteriser) {}

bool RasterisedText::begin(const TextFrame& frame) {
  frame_ = frame;
  return true;
}

void RasterisedText::draw(const char* text, const platform::Rect& rect, platform::ColourRef colour,
                          platform::TextAlignment alignment) {
  text::Target target;
  target.base = frame_.base;
  target.pitch = frame_.pitch;
  target.bytes_per_pixel = frame_.bits_per_pixel / 8;
  const std::uint32_t pixel = frame_.bits_per_pixel == 16
                                  ? text::pixel_for_colour(colour, platform::rgb565_format())
                                  : text::nearest_palette_index(colour, *frame_.palette);
  rasteriser_.draw(target, text, -1, rect, alignment, pixel);
}

MemoryScreen::MemoryScreen(const text::Rasteriser& rasteriser, int row_padding)
    : rasterised_(std::in_place, rasteriser), text_(&*rasterised_), row_padding_(row_padding) {}

}  // namespace backends::memory

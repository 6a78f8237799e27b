#pragma once
// The one text rasteriser of every backend: a bold sans font without smoothing, from the
// glyph table rendered at build time.
#include <cstdint>
#include <memory>

#include "platform/display_mode.h"
#include "platform/screen.h"

namespace backends::text {

// Where text is drawn: a locked 8- or 16-bit surface.
struct Target {
  std::uint8_t* base = nullptr;
  std::int32_t pitch = 0;
  int bytes_per_pixel = 1;
  int width = platform::screen_width;
  int height = platform::screen_height;
};

class Rasteriser {
 public:
  Rasteriser();
  ~Rasteriser();
  Rasteriser(const Rasteriser&) = delete;
  Rasteriser& operator=(const Rasteriser&) = delete;

  // One line of text (length -1: up to the terminating zero), top-aligned, from the left
  // edge or centred between the rectangle's edges, clipped to the
  // rectangle and the target; only glyph pixels are written, with the given pixel value.
  // Returns the line height, as DrawText does.
  int draw(const Target& target, const char* text, int length, const platform::Rect& rect,
           platform::TextAlignment alignment, std::uint32_t pixel) const;
  // Width in pixels of a text as draw lays it out.
  int text_width(const char* text, int length) const;
  int line_height() const;

 private:
  struct Glyphs;
  std::unique_ptr<Glyphs> glyphs_;
};

// The text colour as a pixel of a 16-bit format (by its channel masks).
std::uint16_t pixel_for_colour(platform::ColourRef colour, const platform::PixelFormat& format);
// The entry of the palette nearest to a colour (squared distance; the lowest index wins ties).
std::uint8_t nearest_palette_index(platform::ColourRef colour,
                                   const platform::PaletteEntries& palette);

}  // namespace backends::text

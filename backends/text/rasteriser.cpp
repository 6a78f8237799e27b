/*
 * Lays out one line of text byte by byte from a pen position and writes the horizontal runs of
 * each glyph, cut to the clip, into an 8- or 16-bit surface. Measuring and drawing add up the same
 * advances, so centred text is placed by the width it will really take. The two colour functions
 * at the end turn a colour into the pixel value that drawing expects: channel bits for 16-bit
 * surfaces, a palette index for 8-bit ones.
 */
#include "backends/text/rasteriser.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "backends/text/glyph_set.h"

namespace backends::text {

namespace {

// Fills count pixels of one row and checks no bounds: the caller has already clipped x, y and
// count to the target, and count is above zero.
void put(const Target& target, std::int64_t x, std::int64_t y, std::int64_t count,
         std::uint32_t pixel) {
  std::uint8_t* at = target.base + y * target.pitch + x * target.bytes_per_pixel;
  if (target.bytes_per_pixel == 1) {
    std::memset(at, static_cast<int>(pixel & 0xFFu), static_cast<std::size_t>(count));
    return;
  }
  const auto value = static_cast<std::uint16_t>(pixel);
  // memcpy: rows with an odd pitch leave 16-bit pixels unaligned.
  for (std::int64_t i = 0; i < count; ++i) std::memcpy(at + i * 2, &value, 2);
}

// Any negative length, not just -1, means the text ends at its terminating zero.
std::size_t length_of(const char* text, int length) {
  return length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
}

}  // namespace

struct Rasteriser::Glyphs {
  GlyphSet set;
};

Rasteriser::Rasteriser() : glyphs_(std::make_unique<Glyphs>(Glyphs{load_glyph_set()})) {}

Rasteriser::~Rasteriser() = default;

int Rasteriser::line_height() const { return glyphs_->set.line_height; }

int Rasteriser::text_width(const char* text, int length) const {
  if (text == nullptr) return 0;
  const std::size_t count = length_of(text, length);
  // Summed in 64 bits and capped at INT_MAX, so a very long text cannot wrap to a negative width.
  std::int64_t width = 0;
  for (std::size_t i = 0; i < count; ++i)
    width += glyphs_->set.glyph[static_cast<unsigned char>(text[i])].advance;
  return static_cast<int>(std::min<std::int64_t>(width, INT_MAX));
}

int Rasteriser::draw(const Target& target, const char* text, int length, const platform::Rect& rect,
                     platform::TextAlignment alignment, std::uint32_t pixel) const {
  // A refused target returns 0, while text that is merely clipped away still returns the line
  // height. The pitch test also turns down negative pitches, since width is above zero here.
  if (text == nullptr || target.base == nullptr || target.width <= 0 || target.height <= 0 ||
      (target.bytes_per_pixel != 1 && target.bytes_per_pixel != 2) ||
      target.pitch < static_cast<std::int64_t>(target.width) * target.bytes_per_pixel)
    return 0;
  const int height = glyphs_->set.line_height;

  // 64-bit so that no rectangle, however far off screen, overflows.
  const std::int64_t left = rect.left;
  const std::int64_t right = rect.right;
  const std::int64_t top = rect.top;
  const std::int64_t clip_left = std::max<std::int64_t>(left, 0);
  const std::int64_t clip_right = std::min<std::int64_t>(right, target.width);
  const std::int64_t clip_top = std::max<std::int64_t>(top, 0);
  const std::int64_t clip_bottom = std::min<std::int64_t>(rect.bottom, target.height);
  if (clip_left >= clip_right || clip_top >= clip_bottom) return height;

  const std::size_t count = length_of(text, length);
  std::int64_t pen = left;
  // With edges 0 and 320 and a text 101 wide the pen starts at 109. A text wider than the
  // rectangle starts left of it and is cut on both sides: edges 0 and 100 with width 121 give -10.
  if (alignment == platform::TextAlignment::centre)
    pen = left + (right - left - text_width(text, length)) / 2;

  for (std::size_t i = 0; i < count; ++i) {
    // Stopping here is right only while min_ink_left is no larger than any glyph's ink_left and no
    // advance is negative.
    if (pen + glyphs_->set.min_ink_left >= clip_right) break;  // this glyph and all after it are right of the clip
    const Glyph& glyph = glyphs_->set.glyph[static_cast<unsigned char>(text[i])];
    const std::int64_t x = pen;
    pen += glyph.advance;
    // The pen has already moved on, so a glyph skipped here, such as one without ink, still takes
    // up its space.
    if (glyph.run_count == 0 || x + glyph.ink_right <= clip_left || x + glyph.ink_left >= clip_right ||
        top + glyph.ink_bottom <= clip_top || top + glyph.ink_top >= clip_bottom)
      continue;
    const Run* run = glyphs_->set.runs.data() + glyph.first_run;
    for (const Run* end = run + glyph.run_count; run != end; ++run) {
      const std::int64_t y = top + run->row;
      if (y < clip_top || y >= clip_bottom) continue;
      // With the pen at -3, a run from 1 to 6 covers -2 to 3; a clip starting at 0 leaves pixels 0
      // to 2.
      const std::int64_t x0 = std::max(x + run->x0, clip_left);
      const std::int64_t x1 = std::min(x + run->x1, clip_right);
      // A run wholly outside the clip gives x0 >= x1; its count must not reach put, where a
      // negative one would become a huge size.
      if (x0 < x1) put(target, x0, y, x1 - x0, pixel);
    }
  }
  return height;
}

std::uint16_t pixel_for_colour(platform::ColourRef colour, const platform::PixelFormat& format) {
  const auto channel = [](std::uint32_t value, std::uint32_t mask) -> std::uint32_t {
    // A zero mask has no lowest set bit: countr_zero would give 32, and shifting a 32-bit value
    // that far is undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    // Keeps the top bits of the 8-bit value: 255 under mask 0xF800 becomes 31, shifted by 11 to
    // 0xF800. Masks wider than 8 bits get zeros in the low places.
    const std::uint32_t scaled = width <= 8 ? value >> (8 - width) : value << (width - 8);
    return (scaled << shift) & mask;
  };
  const std::uint32_t red = colour & 0xFFu;
  const std::uint32_t green = (colour >> 8) & 0xFFu;
  const std::uint32_t blue = (colour >> 16) & 0xFFu;
  return static_cast<std::uint16_t>(channel(red, format.red_mask) |
                                    channel(green, format.green_mask) |
                                    channel(blue, format.blue_mask));
}

std::uint8_t nearest_palette_index(platform::ColourRef colour,
                                   const platform::PaletteEntries& palette) {
  const int red = static_cast<int>(colour & 0xFFu);
  const int green = static_cast<int>((colour >> 8) & 0xFFu);
  const int blue = static_cast<int>((colour >> 16) & 0xFFu);
  int best = 0;
  int best_distance = INT_MAX;
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    const int dr = palette[static_cast<std::size_t>(i)].red - red;
    const int dg = palette[static_cast<std::size_t>(i)].green - green;
    const int db = palette[static_cast<std::size_t>(i)].blue - blue;
    const int distance = dr * dr + dg * dg + db * db;
    // Being strict, the comparison keeps the earlier of two equal distances: of 12, 5 and 5, entry
    // 1 wins.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace backends::text

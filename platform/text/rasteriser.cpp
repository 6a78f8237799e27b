/*
 * Draws single lines of Latin-1 text into 8-bit or 16-bit pixel buffers. The constructor renders a
 * glyph for each of the 256 byte values once, turns it into horizontal runs of inked pixels and
 * then closes FreeType. Measuring and drawing only read those tables: draw places the pen, clips
 * each run to both the rectangle and the target, and fills what is left with a ready-made pixel
 * value. The two functions at the end make such values from a colour, by channel masks or by
 * palette search.
 */
#include "platform/text/rasteriser.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/resources.h"

namespace platform::text {

namespace {

// At 15 pixels per em the bold sans has 11-pixel capitals and its printable ASCII spans
// 16 rows: the size and weight of a small bold system font.
constexpr FT_UInt pixels_per_em = 15;

// One horizontal stretch of inked pixels of a glyph, relative to the pen position on the
// line's top row; x1 is one past the last pixel.
struct Run {
  std::int16_t row = 0;
  std::int16_t x0 = 0;
  std::int16_t x1 = 0;
};

struct Glyph {
  std::int32_t advance = 0;
  std::int32_t ink_left = 0;   // inked columns relative to the pen: [ink_left, ink_right)
  std::int32_t ink_right = 0;
  std::int32_t ink_top = 0;    // inked rows relative to the line's top: [ink_top, ink_bottom)
  std::int32_t ink_bottom = 0;
  // The glyph's runs are runs[first_run] up to runs[first_run + run_count - 1] of the shared
  // vector, ordered from top to bottom.
  std::uint32_t first_run = 0;
  std::uint32_t run_count = 0;
};

// Frees the FreeType objects on every path out of the constructor.
struct FreeTypeSession {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeSession() {
    // The face goes first, because FT_Done_FreeType also destroys the faces the library still
    // owns, and the face would then be freed twice.
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

[[noreturn]] void fail(const char* what, FT_Error error) {
  throw std::runtime_error(std::string("text rasteriser: ") + what + " (FreeType error " +
                           std::to_string(error) + ")");
}

bool bit_set(const FT_Bitmap& bitmap, unsigned row, unsigned column) {
  const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
  // Monochrome rows pack eight pixels to a byte, leftmost in the highest bit: column 10 is in byte
  // 1 under mask 0x80 >> 2 = 0x20.
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (line[column >> 3] & (0x80u >> (column & 7))) != 0;
  return line[column] >= 128;  // a grey bitmap, should a font refuse monochrome: threshold it
}

// Fills count pixels rightwards from (x, y) without a bounds check, so the caller must have
// clipped the span to the target. An 8-bit target takes only the low byte of pixel.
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

std::size_t length_of(const char* text, int length) {
  return length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
}

}  // namespace

struct Rasteriser::Glyphs {
  std::array<Glyph, 256> glyph{};
  std::vector<Run> runs;
  int line_height = 0;
  std::int32_t min_ink_left = 0;  // lets draw stop at the first glyph right of the clip
};

Rasteriser::Rasteriser() : glyphs_(std::make_unique<Glyphs>()) {
  FreeTypeSession session;
  if (const FT_Error error = FT_Init_FreeType(&session.library)) fail("cannot start FreeType", error);
  const auto font = embedded_font();
  if (const FT_Error error = FT_New_Memory_Face(session.library, font.data(),
                                                static_cast<FT_Long>(font.size()), 0, &session.face))
    fail("cannot open the embedded font", error);
  if (const FT_Error error = FT_Select_Charmap(session.face, FT_ENCODING_UNICODE))
    fail("the embedded font has no Unicode character map", error);
  if (const FT_Error error = FT_Set_Pixel_Sizes(session.face, 0, pixels_per_em))
    fail("cannot size the embedded font", error);

  // Bytes are Latin-1, whose code points are the bytes themselves; a byte the font lacks
  // gets the font's missing-glyph box, as the system draws one.
  struct Rendered {
    std::vector<Run> runs;  // rows relative to the baseline until the line's top is known
  };
  std::array<Rendered, 256> rendered;
  int ascent = 0;
  int descent = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const FT_UInt index = FT_Get_Char_Index(session.face, byte);
    if (const FT_Error error =
            FT_Load_Glyph(session.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
      fail("cannot render a glyph of the embedded font", error);
    // The slot belongs to the face and is overwritten by the next FT_Load_Glyph, so the runs are
    // extracted before the loop moves on.
    const FT_GlyphSlot slot = session.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Glyph& glyph = glyphs_->glyph[byte];
    // Advances are in 1/64 pixel; adding 32 before the shift rounds to the nearest pixel, so 544
    // (8.5 pixels) becomes 576 >> 6 = 9.
    glyph.advance = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      // bitmap_top is the height of the top row above the baseline: with bitmap_top 11, row 0
      // becomes -11 and row 11 becomes 0, the first row below the baseline.
      const int baseline_row = static_cast<int>(row) - slot->bitmap_top;
      for (unsigned column = 0; column < bitmap.width;) {
        if (!bit_set(bitmap, row, column)) {
          ++column;
          continue;
        }
        const unsigned start = column;
        while (column < bitmap.width && bit_set(bitmap, row, column)) ++column;
        // A negative bitmap_left wraps in this unsigned sum, and the cast to 16 bits brings the
        // sign back: -1 + 0 ends as -1.
        rendered[byte].runs.push_back(Run{static_cast<std::int16_t>(baseline_row),
                                          static_cast<std::int16_t>(slot->bitmap_left + start),
                                          static_cast<std::int16_t>(slot->bitmap_left + column)});
      }
    }
    // The line box is what printable ASCII needs; other glyphs may stand out of it.
    if (byte >= 32 && byte < 127 && !rendered[byte].runs.empty()) {
      ascent = std::max(ascent, -static_cast<int>(rendered[byte].runs.front().row));
      descent = std::max(descent, static_cast<int>(rendered[byte].runs.back().row) + 1);
    }
  }
  glyphs_->line_height = ascent + descent;

  // This second pass has to wait for the final ascent, which moves every row from
  // baseline-relative to line-relative: with ascent 11, row -11 becomes 0.
  for (unsigned byte = 0; byte < 256; ++byte) {
    Glyph& glyph = glyphs_->glyph[byte];
    glyph.first_run = static_cast<std::uint32_t>(glyphs_->runs.size());
    glyph.run_count = static_cast<std::uint32_t>(rendered[byte].runs.size());
    glyph.ink_left = std::numeric_limits<std::int32_t>::max();
    glyph.ink_right = std::numeric_limits<std::int32_t>::min();
    for (Run run : rendered[byte].runs) {
      run.row = static_cast<std::int16_t>(run.row + ascent);
      glyph.ink_left = std::min<std::int32_t>(glyph.ink_left, run.x0);
      glyph.ink_right = std::max<std::int32_t>(glyph.ink_right, run.x1);
      glyphs_->runs.push_back(run);
    }
    if (glyph.run_count == 0) {
      glyph.ink_left = glyph.ink_right = 0;
    } else {
      glyph.ink_top = glyphs_->runs[glyph.first_run].row;
      glyph.ink_bottom = glyphs_->runs[glyph.first_run + glyph.run_count - 1].row + 1;
    }
    glyphs_->min_ink_left = std::min(glyphs_->min_ink_left, glyph.ink_left);
  }
}

// Defined here, where Glyphs is complete, because unique_ptr needs the full type to delete it.
Rasteriser::~Rasteriser() = default;

int Rasteriser::line_height() const { return glyphs_->line_height; }

int Rasteriser::text_width(const char* text, int length) const {
  if (text == nullptr) return 0;
  const std::size_t count = length_of(text, length);
  // Summed in 64 bits and capped at INT_MAX, so a very long text cannot wrap to a negative width.
  std::int64_t width = 0;
  for (std::size_t i = 0; i < count; ++i)
    width += glyphs_->glyph[static_cast<unsigned char>(text[i])].advance;
  return static_cast<int>(std::min<std::int64_t>(width, INT_MAX));
}

int Rasteriser::draw(const Target& target, const char* text, int length, const Rect& rect,
                     std::uint32_t format, std::uint32_t pixel) const {
  // Unusable input gives 0, the failure value. The pitch must hold a full row, which also rules
  // out bottom-up targets with a negative pitch.
  if (text == nullptr || target.base == nullptr || target.width <= 0 || target.height <= 0 ||
      (target.bytes_per_pixel != 1 && target.bytes_per_pixel != 2) ||
      target.pitch < static_cast<std::int64_t>(target.width) * target.bytes_per_pixel)
    return 0;
  const int height = glyphs_->line_height;

  // 64-bit so that no rectangle, however far off screen, overflows.
  const std::int64_t left = rect.left;
  const std::int64_t right = rect.right;
  const std::int64_t top = rect.top;
  const std::int64_t clip_left = std::max<std::int64_t>(left, 0);
  const std::int64_t clip_right = std::min<std::int64_t>(right, target.width);
  const std::int64_t clip_top = std::max<std::int64_t>(top, 0);
  const std::int64_t clip_bottom = std::min<std::int64_t>(rect.bottom, target.height);
  // Text that is entirely clipped still counts as drawn, so the caller gets the line height.
  if (clip_left >= clip_right || clip_top >= clip_bottom) return height;

  const std::size_t count = length_of(text, length);
  std::int64_t pen = left;
  // A width of 101 in a rectangle from 0 to 320 starts at 219 / 2 = 109. Text wider than the
  // rectangle gets a negative offset and is cut at both ends.
  if ((format & dt_center) != 0) pen = left + (right - left - text_width(text, length)) / 2;

  for (std::size_t i = 0; i < count; ++i) {
    if (pen + glyphs_->min_ink_left >= clip_right) break;  // this glyph and all after it are right of the clip
    const Glyph& glyph = glyphs_->glyph[static_cast<unsigned char>(text[i])];
    const std::int64_t x = pen;
    pen += glyph.advance;
    if (glyph.run_count == 0 || x + glyph.ink_right <= clip_left || x + glyph.ink_left >= clip_right ||
        top + glyph.ink_bottom <= clip_top || top + glyph.ink_top >= clip_bottom)
      continue;
    const Run* run = glyphs_->runs.data() + glyph.first_run;
    for (const Run* end = run + glyph.run_count; run != end; ++run) {
      const std::int64_t y = top + run->row;
      if (y < clip_top || y >= clip_bottom) continue;
      const std::int64_t x0 = std::max(x + run->x0, clip_left);
      const std::int64_t x1 = std::min(x + run->x1, clip_right);
      if (x0 < x1) put(target, x0, y, x1 - x0, pixel);
    }
  }
  return height;
}

// Keeps the top bits of each 8-bit channel and moves them to the mask's position, assuming a
// mask's bits are adjacent. With red_mask 0xF800 the shift is 11 and the width 5, so red 255
// becomes 31 << 11 = 0xF800.
std::uint16_t pixel_for_colour(ColourRef colour, const PixelFormat& format) {
  const auto channel = [](std::uint32_t value, std::uint32_t mask) -> std::uint32_t {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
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

// Compares squared RGB distances over the whole palette. The strict comparison keeps the lowest
// index when two entries are equally near.
std::uint8_t nearest_palette_index(ColourRef colour, const PaletteEntries& palette) {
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
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace platform::text

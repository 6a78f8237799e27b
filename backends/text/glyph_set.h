#pragma once
// The rendered glyphs the rasteriser draws with: rendered from the font at build time by
// tools/build/make_glyph_table.cpp and compiled in as a table, so that every build draws
// the same pixels with the same drawing code.
#include <array>
#include <cstdint>
#include <vector>

namespace backends::text {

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
  std::uint32_t first_run = 0;
  std::uint32_t run_count = 0;
};

// Glyphs for the 256 byte values (Latin-1).
struct GlyphSet {
  std::array<Glyph, 256> glyph{};
  std::vector<Run> runs;
  int line_height = 0;
  std::int32_t min_ink_left = 0;  // lets draw stop at the first glyph right of the clip
};

// The glyphs of the table compiled into this build.
GlyphSet load_glyph_set();

}  // namespace backends::text

// Runs on the build machine: renders the font with FreeType, without smoothing, and
// writes the glyphs as a C++ source that the rasteriser is compiled with, so that the
// programs draw the same pixels everywhere and need neither FreeType nor the font file.
//   intro-make-glyph-table FONT OUTPUT.cpp
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/text/glyph_set.h"

using backends::text::Glyph;
using backends::text::GlyphSet;
using backends::text::Run;

namespace {

// At 14 pixels per em Liberation Sans Bold has 10-pixel capitals and its printable ASCII
// spans 15 rows, close to a small bold system font; one pixel per em more and scroll text 1
// would outgrow the scroller's travel of 1,202 pixels.
constexpr FT_UInt pixels_per_em = 14;

// Frees the FreeType objects on every path out.
struct FreeTypeSession {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeSession() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

[[noreturn]] void fail(const char* what, FT_Error error) {
  throw std::runtime_error(std::string(what) + " (FreeType error " +
                           std::to_string(error) + ")");
}

bool bit_set(const FT_Bitmap& bitmap, unsigned row, unsigned column) {
  const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (line[column >> 3] & (0x80u >> (column & 7))) != 0;
  return line[column] >= 128;  // a grey bitmap, should a font refuse monochrome: threshold it
}

GlyphSet make_glyph_set(std::span<const std::uint8_t> font) {
  GlyphSet set;
  FreeTypeSession session;
  if (const FT_Error error = FT_Init_FreeType(&session.library)) fail("cannot start FreeType", error);
  if (const FT_Error error = FT_New_Memory_Face(session.library, font.data(),
                                                static_cast<FT_Long>(font.size()), 0, &session.face))
    fail("cannot open the font", error);
  if (const FT_Error error = FT_Select_Charmap(session.face, FT_ENCODING_UNICODE))
    fail("the font has no Unicode character map", error);
  if (const FT_Error error = FT_Set_Pixel_Sizes(session.face, 0, pixels_per_em))
    fail("cannot size the font", error);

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
      fail("cannot render a glyph of the font", error);
    const FT_GlyphSlot slot = session.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Glyph& glyph = set.glyph[byte];
    glyph.advance = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int baseline_row = static_cast<int>(row) - slot->bitmap_top;
      for (unsigned column = 0; column < bitmap.width;) {
        if (!bit_set(bitmap, row, column)) {
          ++column;
          continue;
        }
        const unsigned start = column;
        while (column < bitmap.width && bit_set(bitmap, row, column)) ++column;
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
  set.line_height = ascent + descent;

  for (unsigned byte = 0; byte < 256; ++byte) {
    Glyph& glyph = set.glyph[byte];
    glyph.first_run = static_cast<std::uint32_t>(set.runs.size());
    glyph.run_count = static_cast<std::uint32_t>(rendered[byte].runs.size());
    glyph.ink_left = std::numeric_limits<std::int32_t>::max();
    glyph.ink_right = std::numeric_limits<std::int32_t>::min();
    for (Run run : rendered[byte].runs) {
      run.row = static_cast<std::int16_t>(run.row + ascent);
      glyph.ink_left = std::min<std::int32_t>(glyph.ink_left, run.x0);
      glyph.ink_right = std::max<std::int32_t>(glyph.ink_right, run.x1);
      set.runs.push_back(run);
    }
    if (glyph.run_count == 0) {
      glyph.ink_left = glyph.ink_right = 0;
    } else {
      glyph.ink_top = set.runs[glyph.first_run].row;
      glyph.ink_bottom = set.runs[glyph.first_run + glyph.run_count - 1].row + 1;
    }
    set.min_ink_left = std::min(set.min_ink_left, glyph.ink_left);
  }
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: intro-make-glyph-table FONT OUTPUT.cpp\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> font;
  if (in) font.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (font.empty()) {
    std::cerr << "intro-make-glyph-table: cannot read " << argv[1] << "\n";
    return 1;
  }
  try {
    const GlyphSet set = make_glyph_set(font);
    std::ofstream out(argv[2]);
    out << "// Generated by intro-make-glyph-table from " << argv[1] << ".\n"
        << "#include \"backends/text/glyph_set.h\"\n\n"
        << "namespace backends::text {\n\nnamespace {\n\n"
        << "const Glyph glyphs[256] = {\n";
    for (const Glyph& g : set.glyph) {
      out << "  {" << g.advance << ", " << g.ink_left << ", " << g.ink_right << ", " << g.ink_top
          << ", " << g.ink_bottom << ", " << g.first_run << "u, " << g.run_count << "u},\n";
    }
    out << "};\n\nconst Run runs[" << (set.runs.empty() ? 1 : set.runs.size()) << "] = {\n";
    for (const Run& r : set.runs) out << "  {" << r.row << ", " << r.x0 << ", " << r.x1 << "},\n";
    if (set.runs.empty()) out << "  {},\n";
    out << "};\n\n}  // namespace\n\n"
        << "GlyphSet load_glyph_set() {\n  GlyphSet set;\n"
        << "  for (int i = 0; i < 256; ++i) set.glyph[static_cast<std::size_t>(i)] = glyphs[i];\n"
        << "  set.runs.assign(runs, runs + " << set.runs.size() << ");\n"
        << "  set.line_height = " << set.line_height << ";\n"
        << "  set.min_ink_left = " << set.min_ink_left << ";\n"
        << "  return set;\n}\n\n}  // namespace backends::text\n";
    out.close();
    if (!out) {
      std::cerr << "intro-make-glyph-table: cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "intro-make-glyph-table: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

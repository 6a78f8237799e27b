/*
 * Converts padded source frames to RGB bytes, RGBA bytes and ARGB words and checks chosen pixels
 * against colours worked out by hand. Each case fills the frame with a neighbour value, puts its
 * own value at two places, converts once per layout and has one helper compare all three results.
 * Source and output rows both carry extra bytes, so a wrong row length on either side shows.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "backends/memory/frame_view.h"
#include "tests/backends/memory/padded_frame.h"

namespace {

using backends::testing::PaddedFrame;
namespace memory = backends::memory;

// The frame in each layout, rows 4 bytes longer than the pixels so that a write past a
// row's end shows.
struct Converted {
  std::vector<std::uint8_t> rgb, rgba, argb;
};

Converted convert(const memory::FrameView& frame) {
  // Every byte starts as 0xAB, which no expected colour contains, so padding that still reads 0xAB
  // was not written.
  Converted out{std::vector<std::uint8_t>(200 * (320 * 3 + 4), 0xAB),
                std::vector<std::uint8_t>(200 * (320 * 4 + 4), 0xAB),
                std::vector<std::uint8_t>(200 * (320 * 4 + 4), 0xAB)};
  memory::convert_frame<memory::rgb_bytes>(frame, out.rgb.data(), 320 * 3 + 4);
  memory::convert_frame<memory::rgba_bytes>(frame, out.rgba.data(), 320 * 4 + 4);
  memory::convert_frame<memory::argb_words>(frame, out.argb.data(), 320 * 4 + 4);
  return out;
}

// Pixel (x, y) of every layout as 0xRRGGBB, and its alpha where the layout has one.
void expect_colour(const Converted& out, int x, int y, std::uint32_t rgb) {
  const std::uint8_t* three = &out.rgb[y * (320 * 3 + 4) + x * 3];
  EXPECT_EQ(std::uint32_t{three[0]} << 16 | three[1] << 8 | three[2], rgb) << "RGB bytes";
  const std::uint8_t* four = &out.rgba[y * (320 * 4 + 4) + x * 4];
  EXPECT_EQ(std::uint32_t{four[0]} << 16 | four[1] << 8 | four[2], rgb) << "RGBA bytes";
  EXPECT_EQ(four[3], 0xFF) << "RGBA bytes: opaque";
  std::uint32_t word = 0;
  // Compared as a whole number, so the check does not depend on the machine's byte order.
  std::memcpy(&word, &out.argb[y * (320 * 4 + 4) + x * 4], 4);
  EXPECT_EQ(word, 0xFF000000u | rgb) << "ARGB words";
}

TEST(FrameConversion, WidensRgb565AndLooksUpThePaletteInEveryLayout) {
  struct Case {
    const char* what;
    int bits;
    std::uint16_t value;
    bool palette;
    std::uint32_t rgb;
  };
  // The grey 0x8410 holds 16, 32 and 16: 16 << 3 | 16 >> 2 is 0x84 and 32 << 2 | 32 >> 4 is 0x82.
  const Case cases[] = {
      {"black", 16, 0x0000, false, 0x000000},
      {"white: full intensity stays 255", 16, 0xFFFF, false, 0xFFFFFF},
      {"red", 16, 0xF800, false, 0xFF0000},
      {"green, six bits", 16, 0x07E0, false, 0x00FF00},
      {"blue", 16, 0x001F, false, 0x0000FF},
      {"grey: the top bits repeated below", 16, 0x8410, false, 0x848284},
      {"an index through the palette", 8, 7, true, 0x010203},
      {"the last index", 8, 255, true, 0xFCFCFF},
      {"no palette: black", 8, 255, false, 0x000000},
  };
  platform::PaletteEntries palette{};
  palette[1] = {9, 9, 9, 0};
  palette[7] = {1, 2, 3, 0};
  palette[255] = {252, 252, 255, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaddedFrame frame(c.bits);
    // If 8-bit rows were taken as 320 bytes, pixel (319, 199) would be read from byte 63999, which
    // is column 255 of row 166 here: a neighbour, not the value put.
    frame.fill(0, 320, c.bits == 8 ? 1 : 0x0841);  // neighbours that are not black
    frame.put(319, 199, c.value);                   // the last pixel: the pitch is honoured
    frame.put(0, 1, c.value);
    const Converted out = convert(frame.view(c.palette ? &palette : nullptr));
    expect_colour(out, 319, 199, c.rgb);
    expect_colour(out, 0, 1, c.rgb);
    // 0x0841 holds 1, 2 and 1, which widen to 8 each.
    expect_colour(out, 318, 199, c.bits == 16 ? 0x080808 : c.palette ? 0x090909 : 0x000000);
    EXPECT_EQ(out.rgb[199 * (320 * 3 + 4) + 320 * 3], 0xAB) << "nothing past a row";
    EXPECT_EQ(out.argb[199 * (320 * 4 + 4) + 320 * 4], 0xAB) << "nothing past a row";
  }
}

}  // namespace

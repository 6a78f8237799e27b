#include "backends/text/rasteriser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::TextAlignment;
using platform::Rect;
using backends::text::Rasteriser;
using backends::text::Target;

// Building the glyphs copies the compiled-in table; one rasteriser serves every test.
const Rasteriser& rasteriser() {
  static const Rasteriser instance;
  return instance;
}

const std::string scroll_text =
    std::string(134, ' ') +
    "Hi GuyZ, Thiz smaLL IntRo cOdEd bY [ Brixtane ] -*- UtiLs By PoLdIvEn foR Q9R PARTY/QuLvaN! * ";

// A 320x200 surface whose rows are padded, filled with a background value, so that any
// write outside the rows or to a non-glyph pixel shows.
struct Canvas {
  static constexpr int width = 320;
  static constexpr int height = 200;
  int bytes_per_pixel;
  std::int32_t pitch;
  std::uint32_t background;
  std::vector<std::uint8_t> bytes;

  explicit Canvas(int bpp, std::int32_t padding = 23, std::uint32_t background_value = 0x5A)
      : bytes_per_pixel(bpp),
        pitch(width * bpp + padding),
        background(background_value),
        bytes(static_cast<std::size_t>(pitch) * height + 64, 0xA5) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) store(offset_of(x, y), background);
  }

  Target target() {
    Target t;
    t.base = bytes.data();
    t.pitch = pitch;
    t.bytes_per_pixel = bytes_per_pixel;
    t.width = width;
    t.height = height;
    return t;
  }

  std::size_t offset_of(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
           static_cast<std::size_t>(x * bytes_per_pixel);
  }
  std::uint32_t at(int x, int y) const {
    if (bytes_per_pixel == 1) return bytes[offset_of(x, y)];
    std::uint16_t pixel = 0;
    std::memcpy(&pixel, &bytes[offset_of(x, y)], 2);
    return pixel;
  }
  bool inked(int x, int y) const { return at(x, y) != background; }

  int draw(const std::string& text, const Rect& rect, TextAlignment alignment, std::uint32_t pixel) {
    return rasteriser().draw(target(), text.c_str(), -1, rect, alignment, pixel);
  }

  // Which pixels of the rows differ from the background.
  std::vector<bool> ink() const {
    std::vector<bool> mask(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) mask[static_cast<std::size_t>(y) * width + x] = inked(x, y);
    return mask;
  }

  struct Box {
    int left = Canvas::width, top = Canvas::height, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < 0; }
  };
  Box ink_box() const {
    Box box;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (inked(x, y)) {
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
        }
    return box;
  }

 private:
  void store(std::size_t offset, std::uint32_t value) {
    if (bytes_per_pixel == 1) {
      bytes[offset] = static_cast<std::uint8_t>(value);
    } else {
      const auto pixel = static_cast<std::uint16_t>(value);
      std::memcpy(&bytes[offset], &pixel, 2);
    }
  }
};

TEST(Rasteriser, LineIsAboutSixteenPixelsAndEveryPrintableGlyphFitsInIt) {
  const int height = rasteriser().line_height();
  EXPECT_GE(height, 14);
  EXPECT_LE(height, 18);
  for (char c = 33; c < 127; ++c) {
    Canvas canvas(1);
    const std::string text(1, c);
    EXPECT_EQ(canvas.draw(text, Rect{100, 50, 200, 150}, TextAlignment::left, 1), height);
    const auto box = canvas.ink_box();
    ASSERT_FALSE(box.empty()) << "no ink for '" << c << "'";
    EXPECT_GE(box.top, 50) << c;
    EXPECT_LT(box.bottom, 50 + height) << c;
    EXPECT_GT(rasteriser().text_width(text.c_str(), -1), 0) << c;
  }
  // Capitals of a small bold system font are about 11 pixels tall.
  Canvas canvas(1);
  canvas.draw("H", Rect{10, 10, 100, 100}, TextAlignment::left, 1);
  const auto box = canvas.ink_box();
  EXPECT_NEAR(box.bottom - box.top + 1, 11, 1);
}

TEST(Rasteriser, LeftFormatInksFromTheRectanglesTopLeftAndMovesWithIt) {
  Canvas first(1);
  first.draw("Hi GuyZ", Rect{40, 50, 300, 90}, TextAlignment::left, 1);
  const auto box = first.ink_box();
  ASSERT_FALSE(box.empty());
  EXPECT_GE(box.left, 40);
  EXPECT_LE(box.left, 42);
  EXPECT_GE(box.top, 50);
  EXPECT_LE(box.top, 53);

  Canvas moved(1);
  moved.draw("Hi GuyZ", Rect{40 + 17, 50 + 9, 300 + 17, 90 + 9}, TextAlignment::left, 1);
  for (int y = 0; y < Canvas::height - 9; ++y)
    for (int x = 0; x < Canvas::width - 17; ++x)
      ASSERT_EQ(first.inked(x, y), moved.inked(x + 17, y + 9)) << x << "," << y;
}

TEST(Rasteriser, CentredTextStartsHalfTheSpareWidthIn) {
  struct Case {
    const char* text;
    Rect rect;
  };
  // The first is a scene-2 message at full width; the others are narrower than their text,
  // so the text starts left of the rectangle and is cut on both sides.
  const Case cases[] = {
      {"YeeeAAhh !!", Rect{1, 80, 319, 110}},
      {"DaNciNg 2D MeTaBaLLs", Rect{101, 80, 219, 110}},
      {"dO yOu tRy my PotiEnCeL ?", Rect{150, 80, 171, 110}},
  };
  for (const Case& c : cases) {
    const int width = rasteriser().text_width(c.text, -1);
    const int start = c.rect.left + (c.rect.right - c.rect.left - width) / 2;
    Canvas centred(2);
    centred.draw(c.text, c.rect, TextAlignment::centre, 0xFFFF);
    Canvas reference(2);
    reference.draw(c.text, Rect{start, c.rect.top, start + width + 40, c.rect.bottom}, TextAlignment::left, 0xFFFF);
    for (int y = 0; y < Canvas::height; ++y)
      for (int x = 0; x < Canvas::width; ++x) {
        const bool inside = x >= c.rect.left && x < c.rect.right;
        ASSERT_EQ(centred.inked(x, y), inside && reference.inked(x, y)) << c.text << " " << x << "," << y;
      }
  }
  Canvas balance(1);
  balance.draw("YeeeAAhh !!", Rect{1, 80, 319, 110}, TextAlignment::centre, 1);
  const auto box = balance.ink_box();
  EXPECT_NEAR((box.left + box.right) / 2.0, 160, 3);
}

// Clipping must cut the text exactly at the rectangle: the clipped drawing is the
// unclipped one with everything outside the rectangle removed, and nothing else changes.
TEST(Rasteriser, ClipsToTheRectangleAndTheTarget) {
  struct Case {
    std::string text;
    Rect rect;
    bool cuts;  // whether the rectangle removes ink that the target would show
  };
  const Case cases[] = {
      {scroll_text, {-600, 179, 920, 201}, false},     // mid-scroll: wider than the screen
      {scroll_text, {-1150, 179, 1470, 201}, false},   // the text's tail, late in the scroll
      {scroll_text, {-700, 185, 340, 192}, true},      // cuts the glyphs' rows
      {"Go AwaY!!!", {75, 179, 111, 201}, true},       // cuts glyphs on both sides
      {"Go AwaY!!!", {0, -7, 320, 3}, true},           // mostly above the screen
  };
  for (const Case& c : cases) {
    const Rect& rect = c.rect;
    Canvas clipped(2);
    clipped.draw(c.text, rect, TextAlignment::left, 0xF81F);
    Canvas reference(2);
    reference.draw(c.text, Rect{rect.left, rect.top, rect.left + 4000, rect.top + 100}, TextAlignment::left,
                   0xF81F);
    int inked = 0;
    int cut = 0;
    for (int y = 0; y < Canvas::height; ++y)
      for (int x = 0; x < Canvas::width; ++x) {
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        ASSERT_EQ(clipped.inked(x, y), inside && reference.inked(x, y))
            << rect.left << " " << rect.top << ": " << x << "," << y;
        inked += clipped.inked(x, y) ? 1 : 0;
        cut += !inside && reference.inked(x, y) ? 1 : 0;
      }
    EXPECT_GT(inked, 0) << rect.left << " " << rect.top;
    EXPECT_EQ(cut > 0, c.cuts) << rect.left << " " << rect.top;
    // Row padding and the bytes after the last row stay as they were.
    Canvas untouched(2);
    for (int y = 0; y < Canvas::height; ++y)
      for (std::int32_t offset = Canvas::width * 2; offset < clipped.pitch; ++offset)
        ASSERT_EQ(clipped.bytes[static_cast<std::size_t>(y * clipped.pitch + offset)],
                  untouched.bytes[static_cast<std::size_t>(y * clipped.pitch + offset)]);
    for (std::size_t i = static_cast<std::size_t>(clipped.pitch) * Canvas::height;
         i < clipped.bytes.size(); ++i)
      ASSERT_EQ(clipped.bytes[i], untouched.bytes[i]);
  }
}

TEST(Rasteriser, EmptyOrOffTargetRectanglesDrawNothing) {
  const Rect cases[] = {
      {160, 80, 160, 110},   // scene-2 message at counter 160: width 0
      {161, 80, 159, 110},   // counter 161: negative width
      {0, 80, 320, 80},      // height 0
      {0, 110, 320, 80},     // negative height
      {320, 80, 400, 110},   // right of the target
      {-500, 80, 0, 110},    // left of the target
      {0, 200, 320, 260},    // below the target
      {-2147483647 - 1, 80, 2147483647, 80},  // extreme edges, height 0
  };
  for (const TextAlignment alignment : {TextAlignment::left, TextAlignment::centre})
    for (const Rect& rect : cases) {
      Canvas canvas(2);
      const auto before = canvas.bytes;
      canvas.draw("YeeeAAhh !!", rect, alignment, 0xFFFF);
      EXPECT_EQ(canvas.bytes, before) << rect.left << " " << rect.top << " " << rect.right << " "
                                      << rect.bottom << " centred " << (alignment == TextAlignment::centre);
    }
}

TEST(Rasteriser, ExtremeRectangleEdgesDoNotOverflow) {
  const std::string text = "So I fInish :)";
  const std::int64_t left = -2147483647 - 1;
  const std::int64_t right = 2147483647;
  // Centred in the widest rectangle, the text lands around x = 0.
  const auto start =
      static_cast<std::int32_t>(left + (right - left - rasteriser().text_width(text.c_str(), -1)) / 2);
  Canvas centred(1);
  centred.draw(text, Rect{static_cast<std::int32_t>(left), 80, static_cast<std::int32_t>(right), 110},
               TextAlignment::centre, 1);
  Canvas reference(1);
  reference.draw(text, Rect{start, 80, start + 1000, 110}, TextAlignment::left, 1);
  EXPECT_FALSE(centred.ink_box().empty());
  EXPECT_EQ(centred.bytes, reference.bytes);

  Canvas far_left(1);
  far_left.draw(text, Rect{static_cast<std::int32_t>(left), 80, static_cast<std::int32_t>(right), 110},
                TextAlignment::left, 1);
  EXPECT_TRUE(far_left.ink_box().empty());
}

// Transparent, unsmoothed drawing: every pixel is either untouched or the exact pixel value.
TEST(Rasteriser, WritesOnlyGlyphPixelsInOneValue) {
  struct Case {
    int bytes_per_pixel;
    std::int32_t padding;
    std::uint32_t background;
    std::uint32_t pixel;
  };
  const Case cases[] = {{1, 23, 0x5A, 0xC3}, {2, 64, 0x1234, 0xF81F}, {2, 7, 0x0000, 0xFFFF}};
  std::vector<bool> first_ink;
  for (const Case& c : cases) {
    Canvas canvas(c.bytes_per_pixel, c.padding, c.background);
    canvas.draw("That`s tiMe tO QuIt ~wembul", Rect{0, 40, 320, 70}, TextAlignment::centre, c.pixel);
    int inked = 0;
    for (int y = 0; y < Canvas::height; ++y)
      for (int x = 0; x < Canvas::width; ++x) {
        const auto value = canvas.at(x, y);
        ASSERT_TRUE(value == c.background || value == c.pixel) << x << "," << y << ": " << value;
        inked += value == c.pixel ? 1 : 0;
      }
    EXPECT_GT(inked, 200);
    // A glyph is mostly background: an opaque or smoothed box would fill far more.
    EXPECT_LT(inked, 320 * 16 / 2);
    // Depth and pitch change where the pixels go, never which ones are inked.
    if (first_ink.empty())
      first_ink = canvas.ink();
    else
      EXPECT_EQ(canvas.ink(), first_ink) << "bpp " << c.bytes_per_pixel << " padding " << c.padding;
  }
}

TEST(Rasteriser, LengthSelectsThePrefix) {
  Canvas prefix(1);
  const char text[] = "Go AwaY!!!";
  EXPECT_EQ(rasteriser().draw(prefix.target(), text, 7, Rect{20, 20, 300, 50}, TextAlignment::left, 1),
            rasteriser().line_height());
  Canvas whole(1);
  whole.draw("Go AwaY", Rect{20, 20, 300, 50}, TextAlignment::left, 1);
  EXPECT_EQ(prefix.bytes, whole.bytes);
  EXPECT_EQ(rasteriser().text_width(text, 7), rasteriser().text_width("Go AwaY", -1));
  EXPECT_EQ(rasteriser().text_width(text, 0), 0);
}

TEST(Rasteriser, UnusableInputsDrawNothingAndReportFailure) {
  Canvas canvas(2);
  const auto before = canvas.bytes;
  const Rect rect{0, 0, 320, 200};
  Target bad_depth = canvas.target();
  bad_depth.bytes_per_pixel = 4;
  Target short_pitch = canvas.target();
  short_pitch.pitch = 320;  // less than one row of 16-bit pixels
  Target no_base = canvas.target();
  no_base.base = nullptr;
  for (const Target& target : {bad_depth, short_pitch, no_base})
    EXPECT_EQ(rasteriser().draw(target, "Go AwaY", -1, rect, TextAlignment::left, 1), 0);
  EXPECT_EQ(rasteriser().draw(canvas.target(), nullptr, -1, rect, TextAlignment::left, 1), 0);
  EXPECT_EQ(canvas.bytes, before);
}

TEST(PixelForColour, ScalesEachChannelIntoItsMask) {
  platform::PixelFormat rgb565;
  rgb565.red_mask = 0xF800;
  rgb565.green_mask = 0x07E0;
  rgb565.blue_mask = 0x001F;
  platform::PixelFormat rgb555;
  rgb555.red_mask = 0x7C00;
  rgb555.green_mask = 0x03E0;
  rgb555.blue_mask = 0x001F;
  struct Case {
    std::uint8_t red, green, blue;
    std::uint16_t rgb565, rgb555;
  };
  const Case cases[] = {
      {255, 255, 255, 0xFFFF, 0x7FFF},
      {0, 0, 0, 0x0000, 0x0000},
      {255, 0, 0, 0xF800, 0x7C00},
      {0, 255, 0, 0x07E0, 0x03E0},
      {0, 0, 255, 0x001F, 0x001F},
      {0x80, 0x40, 0x20, 0x8204, 0x4104},
      {7, 3, 7, 0x0000, 0x0000},  // below one step of every channel
      {8, 4, 8, 0x0821, 0x0401},  // one step of each channel in 565; green 4 is below a step in 555
  };
  for (const Case& c : cases) {
    const auto colour = platform::rgb(c.red, c.green, c.blue);
    EXPECT_EQ(backends::text::pixel_for_colour(colour, rgb565), c.rgb565) << std::hex << colour;
    EXPECT_EQ(backends::text::pixel_for_colour(colour, rgb555), c.rgb555) << std::hex << colour;
  }
}

TEST(NearestPaletteIndex, PicksTheClosestEntryAndTheLowestOnTies) {
  platform::PaletteEntries palette{};  // all black
  palette[10] = {200, 0, 0, 0};
  palette[11] = {0, 200, 0, 0};
  palette[12] = {0, 0, 200, 0};
  palette[20] = {100, 100, 100, 0};
  palette[21] = {100, 100, 100, 0};  // same as 20
  palette[30] = {255, 255, 255, 0};
  palette[31] = {60, 60, 0, 0};
  palette[32] = {0, 0, 100, 0};
  struct Case {
    std::uint8_t red, green, blue;
    std::uint8_t index;
  };
  const Case cases[] = {
      {0, 0, 0, 0},          // black everywhere else: the first one
      {200, 0, 0, 10},       // exact match; red is the low byte of the colour
      {0, 0, 200, 12},       // blue the high byte
      {190, 20, 10, 10},
      {100, 100, 100, 20},   // two equal entries: the lower index
      {254, 254, 254, 30},
      {0, 0, 50, 0},         // a tie between black (index 0) and entry 32
      {0, 0, 51, 32},
      // Squared distance: 31 is 60^2 + 40^2 = 5200 away, black 100^2 = 10000. By the sum of
      // absolute differences both are 100 away and black would win the tie.
      {0, 100, 0, 31},
  };
  for (const Case& c : cases)
    EXPECT_EQ(backends::text::nearest_palette_index(platform::rgb(c.red, c.green, c.blue), palette),
              c.index)
        << int{c.red} << "," << int{c.green} << "," << int{c.blue};
}

}  // namespace

// The 4:3 widening: the area, the whole factors and the taps, and every pixel widened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backends/widening/widening.h"
#include "tests/backends/memory/padded_frame.h"

namespace {

using Frame = backends::testing::PaddedFrame;

TEST(WideningLayout, FourByThreeAreaAndWholeWideningFactors) {
  struct Case {
    int width, height;
    backends::widening::Area area;
    backends::widening::Factors factors;
  };
  const Case cases[] = {
      {1920, 1080, {240, 0, 1440, 1080}, {5, 6}},
      {1280, 800, {107, 0, 1066, 800}, {4, 4}},
      {1024, 768, {0, 0, 1024, 768}, {4, 4}},
      {800, 1000, {0, 200, 800, 600}, {3, 3}},
      {320, 240, {0, 0, 320, 240}, {1, 2}},
      {100, 50, {17, 0, 66, 50}, {1, 1}},
      {0, 0, {0, 0, 0, 0}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const auto area = backends::widening::four_by_three_area(c.width, c.height);
    EXPECT_EQ(area, c.area);
    EXPECT_EQ(backends::widening::widening_factors(area, 0, 0), c.factors);
  }
  // Kept within the renderer's largest texture.
  EXPECT_EQ(backends::widening::widening_factors({0, 0, 1440, 1080}, 1024, 1024),
            (backends::widening::Factors{3, 5}));

  // The picture made for an area: its own size within the limits (the screen, the largest
  // texture), else the largest 4:3 size within them, for a window larger than the screen.
  struct Limited {
    backends::widening::Area area;
    int limit_width, limit_height;
    int width, height;
  };
  const Limited limited[] = {
      {{240, 0, 1440, 1080}, 1920, 1080, 1440, 1080},
      {{107, 0, 1066, 800}, 1066, 800, 1066, 800},
      {{0, 2000, 16000, 12000}, 1024, 768, 1024, 768},
      {{0, 2000, 16000, 12000}, 1920, 1080, 1440, 1080},
      {{0, 0, 16000, 12000}, 0, 0, 16000, 12000},
      {{0, 0, 2000, 1500}, 1920, 16384, 1920, 1440},
      {{0, 0, 0, 0}, 1024, 768, 0, 0},
  };
  for (const Limited& c : limited) {
    SCOPED_TRACE(testing::Message() << c.area.width << "x" << c.area.height << " within "
                                    << c.limit_width << "x" << c.limit_height);
    EXPECT_EQ(backends::widening::picture_size(c.area, c.limit_width, c.limit_height),
              (backends::widening::Area{0, 0, c.width, c.height}));
  }
}

TEST(Widening, SamplesTheNearestWidenedPictureLinearly) {
  // The renderer's two steps worked out in floating point: pixel centres of the output on
  // the picture widened nearest `factor` times, blended between the two widened pixels
  // around them.
  auto reference = [](int source, int factor, int output, int x, const std::vector<double>& line) {
    const int widened = source * factor;
    double u = (x + 0.5) * widened / output - 0.5;
    u = std::clamp(u, 0.0, widened - 1.0);
    const int left = static_cast<int>(u);
    const int right = std::min(left + 1, widened - 1);
    const double weight = u - left;
    return line[left / factor] * (1 - weight) + line[right / factor] * weight;
  };
  struct Case {
    int source, factor, output;
  };
  // 1024x768's columns and rows, 1440x1080's, 1920x1440's, and a widening the largest
  // texture held back (it then grows linearly).
  const Case cases[] = {{320, 4, 1024}, {200, 4, 768}, {320, 5, 1440}, {200, 6, 1080},
                        {320, 6, 1920}, {200, 8, 1440}, {320, 2, 1000}, {200, 1, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " x" << c.factor << " to " << c.output);
    std::vector<double> line(static_cast<std::size_t>(c.source));
    for (int i = 0; i < c.source; ++i) line[static_cast<std::size_t>(i)] = (i * 97 % 256);
    std::vector<backends::widening::Tap> taps;
    backends::widening::linear_taps(c.source, c.factor, c.output, taps);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.output));
    int blends = 0;
    for (int x = 0; x < c.output; ++x) {
      const backends::widening::Tap tap = taps[static_cast<std::size_t>(x)];
      ASSERT_GE(tap.first, 0);
      ASSERT_LT(tap.first + (tap.weight > 0 ? 1 : 0), c.source);
      const double a = line[static_cast<std::size_t>(tap.first)];
      const double b = tap.weight > 0 ? line[static_cast<std::size_t>(tap.first) + 1] : a;
      const double got = (a * (256 - tap.weight) + b * tap.weight) / 256;
      ASSERT_NEAR(got, reference(c.source, c.factor, c.output, x, line), 1.0) << x;
      blends += tap.weight > 0;
    }
    // Sharp where the picture was widened to the output or beyond: only the seams
    // between source pixels blend.
    if (c.source * c.factor >= c.output) {
      EXPECT_LE(blends, c.source + 1);
    }
  }

  // Through the widening: the columns and rows of a frame, two channels at once.
  Frame frame(16);
  frame.put(0, 0, 0xF800);
  frame.put(1, 0, 0x07E0);
  frame.put(0, 1, 0x001F);
  backends::widening::Widening widening;
  widening.fit(480, 300, {2, 2});  // 1.5 times: a blend every third column and row
  std::vector<std::uint32_t> out(300 * 480 + 16, 0xDEADBEEFu);
  widening.widen(frame.view(), reinterpret_cast<std::uint8_t*>(out.data()), 480 * 4);
  EXPECT_EQ(out[0], 0xFFFF0000u);
  EXPECT_EQ(out[1], 0xFF7F7F00u) << "red and green half and half";
  EXPECT_EQ(out[2], 0xFF00FF00u);
  EXPECT_EQ(out[480], 0xFF7F007Fu) << "red and blue half and half, the rows";
  EXPECT_EQ(out[2 * 480], 0xFF0000FFu);
  EXPECT_EQ(out[300 * 480], 0xDEADBEEFu) << "nothing past the last row";
}

TEST(Widening, EveryPixelIsTheTapsBlendOfTheFrameAtEverySize) {
  // Detail in every pixel of an 8-bit frame, and the same widening worked out the long way:
  // each output pixel from the four frame pixels its column and row taps name.
  platform::PaletteEntries palette{};
  for (int i = 0; i < 256; ++i)
    palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 7),
                                            static_cast<std::uint8_t>(255 - i),
                                            static_cast<std::uint8_t>(i * 13), 0};
  Frame frame(8);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame.put(x, y, static_cast<std::uint16_t>((x * 31 + y * 17) % 256));
  auto colour = [&](int x, int y) {
    const platform::PaletteEntry& entry = palette[frame.pixels[y * frame.pitch + x]];
    return std::array<int, 3>{entry.red, entry.green, entry.blue};
  };
  auto mix = [](std::array<int, 3> a, std::array<int, 3> b, int weight) {
    for (std::size_t c = 0; c < 3; ++c) a[c] = (a[c] * (256 - weight) + b[c] * weight) >> 8;
    return a;
  };
  struct Case {
    int width, height;
    backends::widening::Factors factors;
  };
  // 1024x768, a window of 640x480 (exactly twice), 1440x1080, and one the largest texture
  // held back (it then grows linearly).
  const Case cases[] = {{1024, 768, {4, 4}}, {640, 480, {2, 3}}, {1440, 1080, {5, 6}},
                        {1000, 750, {2, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<backends::widening::Tap> columns, rows;
    backends::widening::linear_taps(320, c.factors.x, c.width, columns);
    backends::widening::linear_taps(200, c.factors.y, c.height, rows);
    backends::widening::Widening widening;
    widening.fit(c.width, c.height, c.factors);
    const int pitch = c.width * 4 + 12;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch) * c.height);
    widening.widen(frame.view(&palette), out.data(), pitch);
    int wrong = 0;
    for (int y = 0; y < c.height && wrong < 5; ++y) {
      const backends::widening::Tap row = rows[static_cast<std::size_t>(y)];
      for (int x = 0; x < c.width && wrong < 5; ++x) {
        const backends::widening::Tap column = columns[static_cast<std::size_t>(x)];
        auto across = [&](int source_row) {
          const int next = column.first + (column.weight > 0 ? 1 : 0);
          return mix(colour(column.first, source_row), colour(next, source_row), column.weight);
        };
        const auto expected =
            mix(across(row.first), across(row.first + (row.weight > 0 ? 1 : 0)), row.weight);
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, &out[static_cast<std::size_t>(y) * pitch + x * 4], 4);
        const std::uint32_t want = 0xFF000000u | static_cast<std::uint32_t>(expected[0]) << 16 |
                                   static_cast<std::uint32_t>(expected[1]) << 8 |
                                   static_cast<std::uint32_t>(expected[2]);
        if (pixel != want) {
          ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << pixel << " for " << want;
          ++wrong;
        }
      }
    }
  }
}

}  // namespace

#include "display/colour_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include "display/display.h"
#include "display/extended.h"
#include "platform/display_mode.h"
#include "tests/display/test_access.h"

namespace {

using display::ColourTables;
using display::ExtendedArithmetic;
using display::Rgb;
using display::SoftExtended;

template <class Table>
std::uint64_t fnv1a(const Table& table) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const auto entry : table) {
    const auto value = static_cast<std::uint64_t>(entry);
    for (std::size_t byte = 0; byte < sizeof(entry); ++byte) {
      hash ^= (value >> (8 * byte)) & 0xFF;
      hash *= 0x100000001b3ULL;
    }
  }
  return hash;
}

platform::PixelFormat format_of(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return platform::PixelFormat{red, green, blue};
}

std::unique_ptr<ColourTables> tables_for(const platform::PixelFormat& format,
                                         ExtendedArithmetic arithmetic = display::default_arithmetic) {
  auto tables = std::make_unique<ColourTables>();
  tables->build_for_format(format, arithmetic);
  return tables;
}

// A screen that only opens: at a fixed pixel layout, or refusing.
class LayoutScreen final : public platform::Screen, public platform::OpeningRefusal {
 public:
  bool refuse = false;
  platform::PixelFormat answer = format_of(0x7C00, 0x03E0, 0x001F);
  int bits_asked = 0;
  bool layout_asked = false;
  int refusals = 0;

  bool open_display(int bits_per_pixel, platform::PixelFormat* format,
                    platform::OpeningRefusal& refusal) override {
    bits_asked = bits_per_pixel;
    layout_asked = format != nullptr;
    if (refuse) {
      refusal.on_display_failure();
      return false;
    }
    if (format != nullptr) *format = answer;
    return true;
  }
  void on_display_failure() override { ++refusals; }
  void close_display() override {}
  void release_objects() override {}
  bool lock_frame_buffer(platform::FrameBuffer&) override { return false; }
  void unlock_frame_buffer() override {}
  void fill_frame(std::uint32_t) override {}
  bool attach_palette(const platform::PaletteEntries&) override { return false; }
  bool begin_text() override { return false; }
  void draw_text(const char*, const platform::Rect&, platform::ColourRef,
                 platform::TextAlignment) override {}
  void end_text() override {}
  void present_frame() override {}
};

// ---- pixel format analysis -------------------------------------------------------------

TEST(ChannelMask, ShiftAndLossOfEachMask) {
  const struct {
    std::uint32_t mask;
    int shift, loss;
  } cases[] = {
      {0xF800, 11, 3}, {0x07E0, 5, 2}, {0x001F, 0, 3},  // 5-6-5
      {0x7C00, 10, 3}, {0x03E0, 5, 3},                  // 5-5-5
      {0x00FF0000, 16, 0},                              // a full byte loses nothing
      {0x0B00, 8, 6},   // not contiguous: only the run from the lowest bit counts
      {0xFFFF, 0, -8},  // wider than a byte
      {0x80000000, 31, 7},
      {0, 0, 8},  // empty: no lowest bit to find; the channel then adds nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display::analyse_channel_mask(c.mask), (display::ChannelLayout{c.shift, c.loss}))
        << std::hex << c.mask;
  }
}

TEST(ChannelMask, OddFormatsStillGiveWholeTables) {
  // An empty channel adds nothing; a 16-bit-wide channel is widened, not shifted by a
  // negative count; a channel placed past bit 15 falls off the 16-bit pixel.
  auto no_red = tables_for(format_of(0, 0x07E0, 0x001F));
  auto full = tables_for(format_of(0x7C00, 0x03E0, 0x001F));
  auto wide_blue = tables_for(format_of(0, 0, 0xFFFF));
  auto high_red = tables_for(format_of(0x00FF0000, 0x07E0, 0x001F));
  EXPECT_EQ(display::TestAccess::colour(*no_red, 0, 255), (101 >> 2) << 5 | (101 >> 3));
  EXPECT_EQ(display::TestAccess::colour(*full, 0, 255), 0x7D8C);
  EXPECT_EQ(display::TestAccess::colour(*wide_blue, 0, 255), (101 << 8) & 0xFFFF);
  EXPECT_EQ(display::TestAccess::colour(*high_red, 0, 255), (101 >> 2) << 5 | (101 >> 3));
}

// ---- HSV conversion and the colour table --------------------------------------------------

TEST(ColourTable, CheckValuesIn565) {
  const auto tables = tables_for(platform::rgb565_format());
  const struct {
    int row, column;
    Rgb rgb;
    std::uint16_t pixel;
    std::uint32_t background;
  } cases[] = {
      {0, 0, {0, 0, 0}, 0x0000, 0},
      {0, 255, {255, 101, 101}, 0xFB2C, 4},  // p = 101: 2*255/5 is whole
      {0, 100, {100, 39, 39}, 0x6124, 4},
      {64, 255, {174, 255, 101}, 0xAFEC, 4},
      {128, 255, {101, 254, 255}, 0x67FF, 4},  // π lies just past the start of sector 3
      {43, 200, {199, 200, 79}, 0xC649, 0},
  };
  for (const auto& c : cases) {
    for (const auto arithmetic : {ExtendedArithmetic::hardware, ExtendedArithmetic::software}) {
      if (arithmetic == ExtendedArithmetic::hardware && !display::long_double_is_extended) continue;
      EXPECT_EQ(display::TestAccess::colour_table_hsv(c.column, c.row, arithmetic), c.rgb)
          << c.row << "," << c.column;
    }
    EXPECT_EQ(display::TestAccess::colour(*tables, c.row, c.column), c.pixel) << c.row << "," << c.column;
    EXPECT_EQ(tables->background_texture()[static_cast<std::size_t>(c.row * 256 + c.column)],
              c.background);
  }
  for (int row = 0; row < 256; ++row) EXPECT_EQ(display::TestAccess::colour(*tables, row, 0), 0) << row;
  EXPECT_EQ(display::TestAccess::red(*tables), (display::ChannelLayout{11, 3}));
  EXPECT_EQ(display::TestAccess::green(*tables), (display::ChannelLayout{5, 2}));
  EXPECT_EQ(display::TestAccess::blue(*tables), (display::ChannelLayout{0, 3}));
}

TEST(ColourTable, PIsOneBelowTwoFifthsWheneverThatIsWhole) {
  for (int v = 0; v < 256; ++v) {
    const int expected = v == 0 ? 0 : (2 * v + 4) / 5 - 1;  // ceil(2v/5) - 1
    // Row 0 is sector 0, where blue carries p.
    EXPECT_EQ(display::TestAccess::colour_table_hsv(v, 0, ExtendedArithmetic::software).blue, expected) << v;
    if (display::long_double_is_extended) {
      EXPECT_EQ(display::TestAccess::colour_table_hsv(v, 0, ExtendedArithmetic::hardware).blue, expected) << v;
      EXPECT_EQ(display::TestAccess::hsv_to_rgb(v, 0.0L, 0.6L).blue, expected) << v;
    }
  }
}

TEST(ColourTable, ChannelsStayInRangeThoughTCanPassV) {
  // f is the offset in radians, not scaled to 0..1, so near a sector's end t exceeds V
  // (up to 260 before the limit) while every channel stays within 0..255.
  int t_above_v = 0;
  for (int row = 0; row < 256; ++row) {
    for (int v = 0; v < 256; ++v) {
      const Rgb c = display::TestAccess::colour_table_hsv(v, row, ExtendedArithmetic::software);
      for (const int channel : {c.red, c.green, c.blue}) {
        ASSERT_TRUE(channel >= 0 && channel <= 255) << row << "," << v;
        if (channel > v) ++t_above_v;
      }
    }
  }
  EXPECT_GT(t_above_v, 0);
}

TEST(ColourTable, HsvToRgbAgreesWithTheTableRowsAndWrapsTheLastSliver) {
  if (!display::long_double_is_extended) GTEST_SKIP() << "long double is not the extended format";
  const long double pi = 3.141592653589793238462643383279502884L;
  for (const int row : {0, 1, 43, 64, 85, 128, 170, 213, 255})
    for (const int v : {1, 100, 200, 255})
      EXPECT_EQ(display::TestAccess::hsv_to_rgb(v, (2 * row) * pi / 256, 0.6L),
                display::TestAccess::colour_table_hsv(v, row)) << row << "," << v;
  // Between 6 x 1.0471973 and 2π the sector would be 6: it is red again, the start of
  // sector 0 (f is about 5e-7 here, so t is one above p).
  EXPECT_EQ(display::TestAccess::hsv_to_rgb(255, 2 * pi - 1e-6L, 0.6L), (Rgb{255, 102, 101}));
}

TEST(ColourTable, SoftwareArithmeticGivesTheHardwareTable) {
  if (!display::long_double_is_extended) GTEST_SKIP() << "long double is not the extended format";
  for (int row = 0; row < 256; ++row)
    for (int v = 0; v < 256; ++v)
      ASSERT_EQ(display::TestAccess::colour_table_hsv(v, row, ExtendedArithmetic::software),
                display::TestAccess::colour_table_hsv(v, row, ExtendedArithmetic::hardware))
          << row << "," << v;
  const auto format = platform::rgb565_format();
  EXPECT_EQ(tables_for(format, ExtendedArithmetic::software)->colour_table(),
            tables_for(format, ExtendedArithmetic::hardware)->colour_table());
}

// The digests are a record of the tables as built when they were taken, worked out by no
// other means: they catch a change on any target, not a fault that was there already. After
// a change that is meant, look at the new tables (intro-capture --dump-tables) and copy the
// new digests from the failure messages.
TEST(ColourTable, WholeTableDigests) {
  // Holds on every target: the software arithmetic stands in where long double differs.
  const auto tables = tables_for(platform::rgb565_format());
  EXPECT_EQ(fnv1a(tables->colour_table()), 0x0b87f802a80e7f15ULL);
  EXPECT_EQ(fnv1a(tables->background_texture()), 0x05281bd8521c6ae5ULL);
  for (std::size_t i = 0; i < tables->colour_table().size(); ++i)
    ASSERT_EQ(tables->background_texture()[i], tables->colour_table()[i] & 4u) << i;
}

// ---- reading the format from the display ---------------------------------------------------

TEST(BuildColourTables, TheFirstOpeningAsksTheScreensLayoutAndUsesItsMasks) {
  LayoutScreen screen;
  ColourTables tables;
  display::Display display(screen, tables);
  ASSERT_TRUE(display.open_display(screen));
  EXPECT_EQ(screen.bits_asked, 16);
  EXPECT_TRUE(screen.layout_asked);
  EXPECT_EQ(display::TestAccess::red(tables), (display::ChannelLayout{10, 3}));
  EXPECT_EQ(display::TestAccess::green(tables), (display::ChannelLayout{5, 3}));
  EXPECT_EQ(display::TestAccess::colour(tables, 0, 255), 0x7D8C);
  EXPECT_EQ(tables.background_texture()[255], 4u);

  screen.answer = format_of(0xF800, 0x07E0, 0x001F);
  ASSERT_TRUE(display.reopen(8, screen));
  EXPECT_EQ(screen.bits_asked, 8);
  EXPECT_FALSE(screen.layout_asked) << "reopening keeps the tables";
  EXPECT_EQ(display::TestAccess::red(tables), (display::ChannelLayout{10, 3}));
}

TEST(BuildColourTables, BuildsNothingWhenTheOpeningIsRefused) {
  LayoutScreen screen;
  screen.refuse = true;
  ColourTables tables;
  display::Display display(screen, tables);
  EXPECT_FALSE(display.open_display(screen));
  EXPECT_EQ(screen.refusals, 1);
  EXPECT_EQ(display::TestAccess::red(tables), display::ChannelLayout{});
  for (std::size_t i = 0; i < tables.colour_table().size(); ++i) {
    ASSERT_EQ(tables.colour_table()[i], 0) << i;
    ASSERT_EQ(tables.background_texture()[i], 0u) << i;
  }
}

// ---- scene palette ---------------------------------------------------------------------------

TEST(ScenePalette, BlackThroughBlueToNearWhite) {
  const auto& palette = display::scene_palette();
  const struct {
    int index;
    platform::PaletteEntry entry;
  } cases[] = {{0, {0, 0, 0, 0}},     {1, {0, 0, 1, 0}},     {191, {0, 0, 191, 0}},
               {192, {0, 0, 192, 0}}, {193, {4, 4, 193, 0}}, {255, {252, 252, 255, 0}}};
  for (const auto& c : cases) EXPECT_EQ(palette[static_cast<std::size_t>(c.index)], c.entry) << c.index;
  for (int i = 0; i < 256; ++i) {
    const auto& e = palette[static_cast<std::size_t>(i)];
    ASSERT_EQ(e.blue, i);
    ASSERT_EQ(e.red, e.green);
    ASSERT_EQ(e.flags, 0);
    if (i > 0) {
      ASSERT_GE(e.red, palette[static_cast<std::size_t>(i - 1)].red);
    }
  }
}

// ---- software extended arithmetic ------------------------------------------------------------

TEST(SoftExtended, ConstantsAreTheNearestExtendedValues) {
  if (!display::long_double_is_extended) GTEST_SKIP() << "long double is not the extended format";
  const struct {
    SoftExtended soft;
    long double hard;
  } cases[] = {
      {SoftExtended::from_parts(false, -62, 0xC90FDAA22168C235u), 3.141592653589793238462643383279502884L},
      {SoftExtended::from_parts(false, -64, 0x999999999999999Au), 0.6L},
      {SoftExtended::from_parts(false, -63, 0x860A8FA5FAD0EC16u), 1.0471973L},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.soft.to_long_double(), c.hard);
    EXPECT_EQ(SoftExtended::from_long_double(c.hard), c.soft);
  }
}

TEST(SoftExtended, RoundsEveryOperationLikeTheHardware) {
  if (!display::long_double_is_extended) GTEST_SKIP() << "long double is not the extended format";
  // Random significands, exponents close enough to interact, plus operands built to land on
  // exact halves (short significands whose product or sum needs one bit more than 64).
  std::mt19937_64 random(20021);
  auto operand = [&](int spread) {
    std::uint64_t significand = random() | (std::uint64_t{1} << 63);
    if (random() % 4 == 0) significand &= ~std::uint64_t{0} << (random() % 63);
    const int exponent = static_cast<int>(random() % static_cast<unsigned>(2 * spread + 1)) - spread - 63;
    return SoftExtended::from_parts(random() % 2 == 0, exponent, significand);
  };
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 5; ++i) {
    const SoftExtended a = operand(70), b = operand(i % 3 == 0 ? 70 : 2);
    const long double x = a.to_long_double(), y = b.to_long_double();
    const struct {
      const char* op;
      SoftExtended soft;
      long double hard;
    } results[] = {{"+", a + b, x + y}, {"-", a - b, x - y}, {"*", a * b, x * y}, {"/", a / b, x / y}};
    for (const auto& r : results) {
      if (r.soft.to_long_double() != r.hard) {
        ++failures;
        ADD_FAILURE() << std::hexfloat << x << " " << r.op << " " << y << ": " << r.soft.to_long_double()
                      << " vs " << r.hard;
      }
    }
  }
}

TEST(SoftExtended, EdgeCases) {
  const auto one = SoftExtended::from_int(1);
  const auto three = SoftExtended::from_int(3);
  // Ties to even: 1 + 2^-64 is halfway between 1 and its successor and stays 1; with
  // 1 + 2^-63 (odd) the half goes up.
  const auto half_ulp = SoftExtended::from_parts(false, -64 - 63, std::uint64_t{1} << 63);
  EXPECT_EQ(one + half_ulp, one);
  const auto one_ulp_up = SoftExtended::from_parts(false, -63, (std::uint64_t{1} << 63) | 1);
  EXPECT_EQ(one_ulp_up + half_ulp, SoftExtended::from_parts(false, -63, (std::uint64_t{1} << 63) | 2));
  // Just above the half goes up even from an even significand.
  const auto above_half = SoftExtended::from_parts(false, -64 - 63, (std::uint64_t{1} << 63) | 1);
  EXPECT_EQ(one + above_half, one_ulp_up);
  // A carry out of the top renormalises.
  const auto all_ones = SoftExtended::from_parts(false, 0, ~std::uint64_t{0});
  EXPECT_EQ(all_ones + SoftExtended::from_int(1), SoftExtended::from_parts(false, 1, std::uint64_t{1} << 63));
  // Exact cancellation is +0; the sign of zero never leaks into trunc.
  EXPECT_EQ(three - three, SoftExtended{});
  EXPECT_EQ((one - three).trunc(), -2);
  EXPECT_EQ((SoftExtended::from_int(-7) / SoftExtended::from_int(2)).trunc(), -3);
  EXPECT_EQ((one / SoftExtended{}).trunc(), INT64_MAX);
  EXPECT_EQ(SoftExtended::from_int(INT64_MIN).trunc(), INT64_MIN);
  EXPECT_EQ(SoftExtended::from_int(255).trunc(), 255);
  EXPECT_EQ(SoftExtended::from_parts(false, -64, ~std::uint64_t{0}).trunc(), 0);
  // 1/3 rounds to the nearest of its 64-bit neighbours.
  EXPECT_EQ(one / three, SoftExtended::from_parts(false, -65, 0xAAAAAAAAAAAAAAABu));
  // From a wider binary value: the 65th bit decides, halves to even.
  EXPECT_EQ(SoftExtended::from_long_double(0.0L), SoftExtended{});
  EXPECT_TRUE(SoftExtended::from_long_double(-2.5L).negative());
  EXPECT_EQ(SoftExtended::from_long_double(-2.5L).trunc(), -2);
}

}  // namespace

/*
 * Checks the lookup tables that the effects builders fill, in three ways: entries worked out by
 * hand, a plain reference formula evaluated for the whole sprite, tunnel map and kernel, and a
 * digest of those same tables. The fixture builds the tables once for the suite, and its small
 * accessors turn coordinates into flat indexes, so its tests only read shared data. The wave
 * tables are short enough to be listed in full instead. The last test leaves the shared tables
 * alone and builds its own pairs, to show that old memory contents do not leak into the result.
 */
#include "effects/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/display_mode.h"

namespace {

using effects::round_half_even;
using platform::screen_height;
using platform::screen_width;

constexpr double pi = std::numbers::pi;

// Hashes the entries in order, low byte first by shifting, so the digest does not depend on the
// machine's byte order. The number of bytes fed in is the entry's own size, so the same values
// held in a wider type give another digest.
template <class Table>
std::uint64_t fnv1a(const Table& table) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const auto entry : table) {
    auto value = static_cast<std::uint64_t>(static_cast<std::int64_t>(entry));
    for (std::size_t byte = 0; byte < sizeof(entry); ++byte) {
      hash ^= (value >> (8 * byte)) & 0xFF;
      hash *= 0x100000001b3ULL;
    }
  }
  return hash;
}

// The formulas written out plainly, one table entry at a time, for comparison with the
// builders' faster forms.
std::uint8_t reference_ball_texel(int u, int v) {
  const double h = u - 100, w = v - 100;
  // The ball has radius 100 around (100, 100) and its rim counts as outside: at u = 0, v = 100 the
  // sum is exactly 10000.
  if (h * h + w * w >= 10000) return 0;
  const double z = std::sqrt(10000 - h * h - w * w);
  const double length = std::sqrt(h * h + w * w + z * z);
  const double nx = h / length, ny = w / length, nz = z / length;
  const double lx = -6 / std::sqrt(136.0), ly = -6 / std::sqrt(136.0), lz = 8 / std::sqrt(136.0);
  const double d = nx * lx + ny * ly + nz * lz;
  double s = 0, p = 0;
  if (d > 0) {
    // This atan2 is the angle between normal and light, so s falls evenly from 1 when facing the
    // light to 0 at a right angle. At the centre d is about 0.686 and s about 0.481, which gives
    // 96 + 50 = 146 with almost no highlight.
    s = 1 - 2 * std::atan2(std::sqrt(1 - d * d), d) / pi;
    p = std::pow(std::max(0.0, 2 * d * nz - lz), 51.0);
  }
  // The three parts are bounded by 200 + 80 + 50 = 330, so the cap has to come before the cast to
  // a byte.
  return static_cast<std::uint8_t>(std::min(255.0, round_half_even(200 * s + 80 * p + 50)));
}

void reference_tunnel_pixel(int x, int y, int& angle, int& depth) {
  const double dx = x - 160, dy = y - 100;
  const double rho = std::sqrt(dx * dx + dy * dy);
  // Adding pi moves the direction into 0 to 2 pi, which scales to 0 to 256 with both ends
  // included, one value more than a byte holds. At the centre atan2(0, 0) is 0, so the angle is
  // 128.
  angle = static_cast<int>(round_half_even((std::atan2(dy, dx) + pi) * 256 / (2 * pi)));
  // One pixel from the centre the quotient is 199 * 15360 / 4768, rounded to 641, and the mask
  // leaves 129.
  depth = static_cast<int>(round_half_even((200 - rho) * 15360 / (768 * rho + 4000))) & 0xFF;
}

std::uint8_t reference_kernel_entry(int a, int b) {
  const double e = std::sqrt(double((a - 100) * (a - 100) + (b - 100) * (b - 100)));
  // At distance 100 the cosine term has already come down to 60 - 60 = 0, so the cut leaves no
  // step at the edge.
  if (e > 100) return 0;
  return static_cast<std::uint8_t>(std::min(255.0, round_half_even(60 + 60 * std::cos(pi * e / 100))));
}

// The tables are static and shared by the suite's tests, so a test that wrote to them would change
// what later ones see.
class EffectTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sprite_ = std::make_unique<effects::BallSprite>();
    tunnel_ = std::make_unique<effects::TunnelMap>();
    kernel_ = std::make_unique<effects::BlobKernel>();
    waves_ = std::make_unique<effects::WaveTables>();
    effects::build_ball_sprite(*sprite_);
    effects::build_tunnel_map(*tunnel_);
    effects::build_blob_kernel(*kernel_);
    effects::build_wave_tables(*waves_);
  }
  static int texel(int u, int v) { return (*sprite_)[static_cast<std::size_t>(u * 200 + v)]; }
  static int angle(int x, int y) { return tunnel_->angle[static_cast<std::size_t>(y * screen_width + x)]; }
  static int depth(int x, int y) { return tunnel_->depth[static_cast<std::size_t>(y * screen_width + x)]; }
  // A side of 201 entries has a true centre at 100, with 100 entries on either side.
  static int kernel(int a, int b) { return (*kernel_)[static_cast<std::size_t>(a * 201 + b)]; }

  static std::unique_ptr<effects::BallSprite> sprite_;
  static std::unique_ptr<effects::TunnelMap> tunnel_;
  static std::unique_ptr<effects::BlobKernel> kernel_;
  static std::unique_ptr<effects::WaveTables> waves_;
};
std::unique_ptr<effects::BallSprite> EffectTables::sprite_;
std::unique_ptr<effects::TunnelMap> EffectTables::tunnel_;
std::unique_ptr<effects::BlobKernel> EffectTables::kernel_;
std::unique_ptr<effects::WaveTables> EffectTables::waves_;

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  // The long decimals are the doubles next to 2.5 on either side, which are not ties.
  // 4503599627370495.5 is the last half below 2^52, and 1e300 is far outside any integer type, so
  // it has to come back unchanged.
  const struct {
    double in, out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {22.5, 22}, {67.5, 68}, {-0.5, -0.0}, {-1.5, -2},
               {-2.5, -2}, {2.4999999999999996, 2}, {2.5000000000000004, 3}, {-2.6, -3},
               {7.0, 7}, {4503599627370495.5, 4503599627370496.0}, {1e300, 1e300}};
  for (const auto& c : cases) EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
  // NaN compares unequal even to itself, so it cannot go in the table above.
  EXPECT_TRUE(std::isnan(round_half_even(std::nan(""))));
}

TEST_F(EffectTables, BallSpriteCheckValues) {
  EXPECT_EQ(texel(100, 100), 146);
  EXPECT_EQ(texel(1, 100), 133);
  EXPECT_EQ(texel(100, 1), 133);
  EXPECT_EQ(texel(199, 100), 50);
  EXPECT_EQ(texel(100, 199), 50);
  EXPECT_EQ(texel(0, 100), 0) << "on the circle is outside";
  EXPECT_EQ(texel(100, 0), 0);

  int non_zero = 0, capped = 0, minimum = 255;
  for (int u = 0; u < 200; ++u) {
    for (int v = 0; v < 200; ++v) {
      const int t = texel(u, v);
      // The light leans equally along u and v, so swapping the two must not change the shade.
      ASSERT_EQ(t, texel(v, u)) << u << "," << v;
      const int h = u - 100, w = v - 100;
      if (h * h + w * w >= 10000) {
        ASSERT_EQ(t, 0) << u << "," << v;
        continue;
      }
      ++non_zero;
      minimum = std::min(minimum, t);
      if (t == 255) {
        ++capped;
        // The highlight peaks where the normal lies halfway between the light and the viewer, near
        // (72, 72). There the sum is about 148 + 80 + 50 = 278, so the capped texels gather around
        // that point.
        EXPECT_TRUE(u >= 66 && u <= 77 && v >= 66 && v <= 77) << u << "," << v;
      }
      // The dark side (n . L <= 0, i.e. -6h - 6w + 8z <= 0) has neither diffuse nor highlight.
      if (-6.0 * h - 6.0 * w + 8.0 * std::sqrt(10000.0 - h * h - w * w) <= 0) {
        ASSERT_EQ(t, 50) << u << "," << v;
      }
    }
  }
  // The count is close to the circle's area, pi * 100^2 = 31416, less the points that lie exactly
  // on the rim.
  EXPECT_EQ(non_zero, 31397);
  EXPECT_EQ(capped, 114);
  EXPECT_EQ(minimum, 50);
}

TEST_F(EffectTables, BallSpriteMatchesThePlainFormulaEverywhere) {
  for (int u = 0; u < 200; ++u)
    for (int v = 0; v < 200; ++v) ASSERT_EQ(texel(u, v), reference_ball_texel(u, v)) << u << "," << v;
}

TEST_F(EffectTables, TunnelMapCheckValues) {
  const struct {
    int x, y, angle, depth;
  } cases[] = {{160, 100, 128, 0}, {161, 100, 128, 129}, {159, 100, 256, 129},
               {160, 101, 192, 129}, {160, 99, 64, 129},  {0, 0, 23, 1},
               {319, 199, 151, 1},   {160, 0, 64, 19}};
  for (const auto& c : cases) {
    EXPECT_EQ(angle(c.x, c.y), c.angle) << c.x << "," << c.y;
    EXPECT_EQ(depth(c.x, c.y), c.depth) << c.x << "," << c.y;
  }
  // 256 marks directions within half a step below the left half of the centre row: the whole
  // row left of the centre and, far out, the row just beneath it.
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      ASSERT_LE(angle(x, y), 256);
      ASSERT_LE(depth(x, y), 255);
      if (y == 100 && x < 160) {
        ASSERT_EQ(angle(x, y), 256) << x;
      }
      if (angle(x, y) == 256) {
        // At x = 0 the row 101 is 0.25 of a step short of 256 and rounds up to it; row 102 is 0.51
        // of a step short and rounds to 255.
        ASSERT_TRUE(x < 160 && (y == 100 || y == 101)) << x << "," << y;
      }
    }
}

TEST_F(EffectTables, TunnelMapMatchesThePlainFormulaEverywhere) {
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      int a = 0, d = 0;
      reference_tunnel_pixel(x, y, a, d);
      ASSERT_EQ(angle(x, y), a) << x << "," << y;
      ASSERT_EQ(depth(x, y), d) << x << "," << y;
    }
}

TEST_F(EffectTables, BlobKernelCheckValues) {
  const int centre_row[] = {0, 3, 11, 25, 41, 60, 79, 95, 109, 117, 120};
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(kernel(i * 10, 100), centre_row[i]) << i * 10;
    EXPECT_EQ(kernel(200 - i * 10, 100), centre_row[i]) << 200 - i * 10;
    EXPECT_EQ(kernel(100, i * 10), centre_row[i]) << i * 10;
  }
  int largest = 0;
  for (int a = 0; a <= 200; ++a)
    for (int b = 0; b <= 200; ++b) {
      const int da = a - 100, db = b - 100;
      if (da * da + db * db >= 10000) {
        ASSERT_EQ(kernel(a, b), 0) << a << "," << b;
      }
      ASSERT_EQ(kernel(a, b), kernel(b, a));
      // Together with the swap above, this mirror covers the other reflections of the kernel too.
      ASSERT_EQ(kernel(a, b), kernel(200 - a, b));
      ASSERT_EQ(kernel(a, b), reference_kernel_entry(a, b)) << a << "," << b;
      largest = std::max(largest, kernel(a, b));
    }
  EXPECT_EQ(largest, 120);
}

TEST_F(EffectTables, WaveTablesInFull) {
  const std::vector<int> emblem_period = {8, 8, 7, 5, 4, 3, 1, 0, 0, 0, 1, 3, 4, 5, 7, 8};
  const std::vector<int> emblem_column = {0,  1,  3,  4,  5,  6,  7,  7,  7,  7,  6,  5,  4,  3,  1,
                                          0,  -1, -3, -4, -5, -6, -7, -7, -7, -7, -6, -5, -4, -3, -1};
  std::vector<int> banner_period = {8, 8, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 5, 5, 5, 4, 4, 4, 3,
                                    3, 3, 2, 2, 2, 1, 1, 1, 1, 1};
  banner_period.insert(banner_period.end(), 10, 0);
  const std::vector<int> banner_tail = {1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,
                                        5, 5, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8};
  banner_period.insert(banner_period.end(), banner_tail.begin(), banner_tail.end());
  // The comparison below indexes this vector modulo 69, so a wrong length must stop the test here.
  ASSERT_EQ(banner_period.size(), 69u);
  const std::vector<int> banner_column = {0, 4, 7, 7, 4, 0, -4, -7, -7, -4};

  const auto& w = *waves_;
  for (std::size_t k = 0; k < 48; ++k) EXPECT_EQ(w.emblem_diagonal[k], emblem_period[k % 16]) << k;
  for (std::size_t k = 0; k < 30; ++k) EXPECT_EQ(w.emblem_column[k], emblem_column[k]) << k;
  for (std::size_t k = 0; k < 207; ++k) EXPECT_EQ(w.banner_diagonal[k], banner_period[k % 69]) << k;
  for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(w.banner_column[k], banner_column[k]) << k;
}

// A digest also changes when a builder and its reference formula are altered in the same way,
// which the entry-by-entry comparison would not notice.
TEST_F(EffectTables, WholeTableDigests) {
  EXPECT_EQ(fnv1a(*sprite_), 0x64677caec1c5a8c6ULL);
  EXPECT_EQ(fnv1a(tunnel_->angle), 0xd025df00b3f28f29ULL);
  EXPECT_EQ(fnv1a(tunnel_->depth), 0x06462637748e6cc2ULL);
  EXPECT_EQ(fnv1a(*kernel_), 0xa10c05aaf05dbdd7ULL);
}

TEST(EffectTablesRebuild, EveryEntryIsWrittenWhateverWasThereBefore) {
  auto clean = std::make_unique<effects::TunnelMap>();
  auto dirty = std::make_unique<effects::TunnelMap>();
  // Angles end at 256 and depths at 255, so an entry the builder skipped would still show this
  // filler.
  dirty->angle.fill(0xFFFF);
  dirty->depth.fill(0xFFFF);
  effects::build_tunnel_map(*clean);
  effects::build_tunnel_map(*dirty);
  EXPECT_EQ(clean->angle, dirty->angle);
  EXPECT_EQ(clean->depth, dirty->depth);

  auto clean_sprite = std::make_unique<effects::BallSprite>();
  auto dirty_sprite = std::make_unique<effects::BallSprite>();
  // Texels outside the ball are 0, so a builder that skipped them could look right on zeroed
  // memory; the filler shows the difference.
  dirty_sprite->fill(0xAA);
  effects::build_ball_sprite(*clean_sprite);
  effects::build_ball_sprite(*dirty_sprite);
  EXPECT_EQ(*clean_sprite, *dirty_sprite);

  auto clean_kernel = std::make_unique<effects::BlobKernel>();
  auto dirty_kernel = std::make_unique<effects::BlobKernel>();
  dirty_kernel->fill(0xAA);
  effects::build_blob_kernel(*clean_kernel);
  effects::build_blob_kernel(*dirty_kernel);
  EXPECT_EQ(*clean_kernel, *dirty_kernel);
}

}  // namespace

/*
 * Steps a Scene1 through its frames by way of TestAccess and compares what it computes and draws
 * with values worked out here. The ball tests call update_balls frame by frame and check
 * positions, counters and projected ranges. The drawing tests render into a Surface with padded
 * rows, through colour tables whose pixels reveal the index they came from. They start from a copy
 * made by fresh_scene, because drawing the balls also changes their hue rows. The last group runs
 * whole frames on a 16-bit memory display and compares digests of the back buffer.
 */
#include "effects/scene1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "memory_display.h"
#include "platform/display_mode.h"
#include "tests/display/test_access.h"
#include "tests/effects/test_access.h"

namespace {

using effects::Scene1;
using effects::TestAccess;
using platform::screen_height;
using platform::screen_width;

// 704 bytes hold 352 pixels of 16 bits, so columns 320 to 351 of each row are padding. A drawer
// that stepped from row to row by 640 bytes would put its pixels in the wrong place.
constexpr int pitch = 704;  // padded rows, as a real surface may have
// Marks a pixel that nothing has drawn, so it has to differ from what a test draws. Ball 13 with
// hue row 127, for example, gives pixels 0x7F00 to 0x7FFF.
constexpr std::uint16_t sentinel = 0xBEEF;

// A 16-bit surface of the screen's rows in plain memory, every pixel and the padding preset.
struct Surface {
  Surface() : bytes(static_cast<std::size_t>(pitch) * screen_height) {
    for (std::size_t at = 0; at < bytes.size(); at += 2) std::memcpy(&bytes[at], &sentinel, 2);
  }
  // The frame buffer points into bytes, so it must not outlive this Surface.
  display::FrameBuffer frame() { return {bytes.data(), pitch}; }
  std::uint16_t at(int x, int y) const {
    std::uint16_t pixel = 0;
    // The row counts in bytes of pitch and the column in two bytes a pixel: (160, 100) starts at
    // 100 * 704 + 320 = 70720.
    std::memcpy(&pixel, &bytes[static_cast<std::size_t>(y * pitch + 2 * x)], 2);
    return pixel;
  }
  // Catches a span that runs past the right edge, which the visible 320 columns alone would not
  // show.
  bool padding_untouched() const {
    for (int y = 0; y < screen_height; ++y) {
      for (int x = screen_width; x < pitch / 2; ++x) {
        if (at(x, y) != sentinel) return false;
      }
    }
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

// Every pixel tells where it came from: a ball pixel is hue row << 8 | texel, a background
// pixel is texture row << 8 | column (the texture's high bits must be dropped).
std::unique_ptr<display::ColourTables> revealing_colours() {
  auto colours = std::make_unique<display::ColourTables>();
  for (std::uint32_t i = 0; i < 65536; ++i) {
    // The entry holds its own index: hue row 7 with texel 9 is entry 7 * 256 + 9 = 1801, which is
    // 0x0709.
    display::TestAccess::colour_table(*colours)[i] = static_cast<std::uint16_t>(i);
    display::TestAccess::background_texture(*colours)[i] = 0xABCD0000u | i;
  }
  return colours;
}

// The scene as start-up leaves it; each test takes its own copy.
std::unique_ptr<Scene1> fresh_scene() {
  // Built on the first call and then just copied, so the tunnel map is worked out once here. It is
  // const, so no test can change what the next one starts from.
  static const auto built = [] {
    auto scene = std::make_unique<Scene1>();
    scene->build_tunnel_map();
    scene->start();
    return scene;
  }();
  return std::make_unique<Scene1>(*built);
}

// Places ball n with the given position and moves every other ball far off the screen.
void only_ball(Scene1& scene, std::size_t n, std::int32_t x, std::int32_t y, std::int32_t z) {
  auto& balls = TestAccess::balls(scene);
  for (auto& ball : balls) {
    // At z = 0 this projects to a centre of 4990, far right of the screen. Size and hue row stay
    // as they were, and the parked balls still take part in the sorting and the hue steps.
    ball.x = 5000;
    ball.y = 0;
    ball.z = 0;
  }
  balls[n].x = x;
  balls[n].y = y;
  balls[n].z = z;
}

TEST(Scene1Balls, InitBallsBuildsTheCubeAndSpreadsTheHues) {
  // These are n * 255 / 26 with the fraction dropped: ball 13 gives 127.5 and so row 127, and ball
  // 26 lands exactly on 255.
  const std::int32_t hue_rows[27] = {0,   9,   19,  29,  39,  49,  58,  68,  78,  88,  98,  107, 117, 127,
                                     137, 147, 156, 166, 176, 186, 196, 205, 215, 225, 235, 245, 255};
  Scene1 scene;
  scene.start();
  for (int n = 0; n < 27; ++n) {
    const auto& ball = TestAccess::balls(scene)[static_cast<std::size_t>(n)];
    SCOPED_TRACE(n);
    // n runs through the cube with z fastest, then y, then x. Ball 14 has 14 / 9 = 1, 14 / 3 % 3 =
    // 1 and 14 % 3 = 2, so it sits at (-40, -40, -20).
    EXPECT_EQ(ball.local_x, -60 + 20 * (n / 9));
    EXPECT_EQ(ball.local_y, -60 + 20 * (n / 3 % 3));
    EXPECT_EQ(ball.local_z, -60 + 20 * (n % 3));
    EXPECT_EQ(ball.size, 10);
    EXPECT_EQ(ball.hue_row, hue_rows[n]);
  }
}

TEST(Scene1Balls, FirstFrameTakesOneDriftStepAtAngleZero) {
  Scene1 scene;
  scene.start();
  EXPECT_FALSE(TestAccess::update_balls(scene, 0));
  EXPECT_EQ(TestAccess::travel_counter(scene), 1);
  EXPECT_EQ(TestAccess::horizontal_drift(scene), 1);
  EXPECT_EQ(TestAccess::vertical_drift(scene), 1);
  for (const auto& ball : TestAccess::balls(scene)) {
    // Angle 0 turns nothing, so the bare offsets show: one step of drift plus 90 in x, one step in
    // y, and 1 - 25 = -24 in z.
    EXPECT_EQ(ball.x, ball.local_x + 91);
    EXPECT_EQ(ball.y, ball.local_y + 1);
    EXPECT_EQ(ball.z, ball.local_z - 24);
  }
}

enum class Phase { travel, first_fold, second_fold, back };

// At angle 0 a fold shows as 12 in place of the flattened coordinate; at angle 90 the
// coordinates that no fold replaces show through.
struct Expected {
  std::int32_t x, y, z;
};
// h and v are the horizontal and vertical drift, r the counter of the way back. In frame 1804 h
// and r are both 320 and cancel, so a ball with local x -60 stands at -60 + 96 = 36.
Expected expected_at_0(Phase phase, const effects::Ball& ball, int h, int v, int r) {
  const int a = ball.local_x, b = ball.local_y, e = ball.local_z;
  switch (phase) {
    case Phase::travel: return {a + h + 90, b + v, e + h - 25};
    case Phase::first_fold: return {12 + h + 90, b + v, e + h - 25};
    case Phase::second_fold: return {a + h + 90, 12 + v, e + h - 25};
    case Phase::back: break;
  }
  return {a + h + 96 - r, b, e + h - 25 - r};
}
Expected expected_at_90(Phase phase, const effects::Ball& ball, int h, int v, int r) {
  const int a = ball.local_x, b = ball.local_y, e = ball.local_z;
  // A quarter turn carries local z into x, local x negated into y and local y negated into z. In
  // frame 1 ball 0, at -60 on each axis, comes to (31, 61, 36).
  if (phase == Phase::back) return {e + h + 96 - r, -a, -b + h - 25 - r};
  return {e + h + 90, -a + v, -b + h - 25};
}

TEST(Scene1Balls, EachPhaseBeginsInTheFrameThatFillsThePreviousCounter) {
  struct Case {
    int frame;
    Phase phase;
    int h, v, r;
    bool complete;
  };
  // h grows by one a frame up to 320, while v climbs to 160 and is back at 0 in frame 320. The
  // folds last 622 and 542 frames, then r counts from 0 in frame 1484 to 320 in frame 1804. Keep
  // the rows in ascending order of frame, since the scene that leads up to them is stepped forward
  // and not back.
  const Case cases[] = {
      {1, Phase::travel, 1, 1, 0, false},          {160, Phase::travel, 160, 160, 0, false},
      {319, Phase::travel, 319, 1, 0, false},      {320, Phase::first_fold, 320, 0, 0, false},
      {941, Phase::first_fold, 320, 0, 0, false},  {942, Phase::second_fold, 320, 0, 0, false},
      {1483, Phase::second_fold, 320, 0, 0, false}, {1484, Phase::back, 320, 0, 0, false},
      {1485, Phase::back, 320, 0, 1, false},       {1804, Phase::back, 320, 0, 320, false},
      {1805, Phase::back, 320, 0, 320, true},
  };
  Scene1 before;
  before.start();
  int frame = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    for (; frame < c.frame; ++frame) ASSERT_FALSE(TestAccess::update_balls(before, 0));
    for (const int angle : {0, 90}) {
      SCOPED_TRACE(angle);
      // Each angle steps its own copy of the state one frame earlier. Stepping the shared scene
      // would count the same frame twice.
      auto scene = std::make_unique<Scene1>(before);
      EXPECT_EQ(TestAccess::update_balls(*scene, angle), c.complete);
      for (const auto& ball : TestAccess::balls(*scene)) {
        const Expected want = angle == 0 ? expected_at_0(c.phase, ball, c.h, c.v, c.r)
                                         : expected_at_90(c.phase, ball, c.h, c.v, c.r);
        EXPECT_EQ(ball.x, want.x);
        EXPECT_EQ(ball.y, want.y);
        EXPECT_EQ(ball.z, want.z);
      }
    }
  }
}

TEST(Scene1Balls, WholeRunEndsInFrame1805WithinTheProjectedRanges) {
  Scene1 scene;
  scene.start();
  std::int32_t z_min = 1000, z_max = -1000, r_min = 1000, r_max = -1000, cy_min = 1000, cy_max = -1000;
  int frame = 1;
  for (;; ++frame) {
    const bool complete = TestAccess::update_balls(scene, TestAccess::ball_angle(scene));
    for (const auto& ball : TestAccess::balls(scene)) {
      const std::int32_t q = ball.z + 200;
      z_min = std::min(z_min, ball.z);
      z_max = std::max(z_max, ball.z);
      // The radius on the screen, in whole-number division: size 10 gives 2000 / 111 = 18 at z =
      // -89 and 2000 / 580 = 3 at z = 380.
      r_min = std::min(r_min, ball.size * 200 / q);
      r_max = std::max(r_max, ball.size * 200 / q);
      cy_min = std::min(cy_min, ball.y * 200 / q + 100);
      cy_max = std::max(cy_max, ball.y * 200 / q + 100);
    }
    // Leaving before the angle moves on keeps frame at the number of the completing call. The
    // limit ends a run that does not complete, which then fails the check for 1805.
    if (complete || frame > 5000) break;
    TestAccess::advance_ball_angle(scene);
  }
  EXPECT_EQ(frame, 1805);
  EXPECT_EQ(z_min, -89);  // q = z + 200 from 111
  EXPECT_EQ(z_max, 380);  // to 580
  EXPECT_EQ(r_min, 3);
  EXPECT_EQ(r_max, 18);
  // Centres from -3 to 219 reach beyond the 200 rows at both ends, so clipping matters in an
  // ordinary run too.
  EXPECT_EQ(cy_min, -3);
  EXPECT_EQ(cy_max, 219);
}

TEST(Scene1Draw, BallsAreDrawnFarToNearAndEqualDepthsInNumberOrder) {
  auto scene = fresh_scene();
  auto& balls = TestAccess::balls(*scene);
  const auto colours = revealing_colours();
  for (std::size_t n = 0; n < 27; ++n) {
    balls[n].x = 5000;
    // 7 leaves 1 when divided by 3, so this is n % 3 * 10: nine balls each at depths 0, 10 and 20.
    // The expected order is 2, 5, 8 and on, then 1, 4, 7 and on, then 0, 3, 6 and on.
    balls[n].z = static_cast<std::int32_t>(n * 7 % 3) * 10;
  }
  std::vector<std::uint8_t> want(27);
  std::iota(want.begin(), want.end(), std::uint8_t{0});
  // The sort must be stable: equal depths then keep the number order that iota gave them, which
  // std::sort does not promise.
  std::stable_sort(want.begin(), want.end(),
                   [&](std::uint8_t l, std::uint8_t r) { return balls[l].z > balls[r].z; });
  Surface surface;
  TestAccess::draw_balls(*scene, surface.frame(), *colours);
  const auto& order = TestAccess::depth_order(*scene);
  EXPECT_EQ(std::vector<std::uint8_t>(order.begin(), order.end()), want);

  // Two balls on the same spot: the nearer wins; at equal depth the higher number wins.
  struct Case {
    std::size_t first, second;
    std::int32_t first_z, second_z;
    std::size_t on_top;
  };
  for (const auto& c : {Case{4, 9, 0, 0, 9}, Case{4, 9, 0, 30, 4}, Case{4, 9, 30, 0, 9}}) {
    only_ball(*scene, c.first, 170, 0, c.first_z);
    balls[c.second] = balls[c.first];
    balls[c.second].z = c.second_z;
    // Set again for each case, after the copy and because every drawing moves the hue rows on by
    // two. The row is the pixel's high byte, so 40 or 90 tells which ball was drawn last.
    balls[c.first].hue_row = 40;
    balls[c.second].hue_row = 90;
    Surface drawn;
    TestAccess::draw_balls(*scene, drawn.frame(), *colours);
    EXPECT_EQ(drawn.at(160, 100) >> 8, c.on_top == c.first ? 40 : 90);
  }
}

TEST(Scene1Draw, ClippedBallShowsTheSameSpritePartAsAnUnclippedOne) {
  // At z = 0 the projection is the identity: radius 10, centre (x - 10, y + 100).
  const auto colours = revealing_colours();
  auto scene = fresh_scene();
  only_ball(*scene, 13, 170, 0, 0);
  Surface whole;
  TestAccess::draw_balls(*scene, whole.frame(), *colours);
  ASSERT_NE(whole.at(160, 100), sentinel);

  struct Centre {
    int cx, cy;
  };
  for (const auto& c : {Centre{160, -3}, Centre{160, 205}, Centre{100, 199}, Centre{-4, 100}, Centre{322, 100},
                        Centre{-7, 203}, Centre{315, -8}}) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy);
    // A new scene gives ball 13 the same hue row as in the whole picture. With one scene for all
    // centres, the high byte would move on by two with each drawing and no longer match.
    auto clipped_scene = fresh_scene();
    only_ball(*clipped_scene, 13, c.cx + 10, c.cy - 100, 0);
    Surface clipped;
    TestAccess::draw_balls(*clipped_scene, clipped.frame(), *colours);
    int drawn = 0;
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x) {
        // Turns a screen pixel into its place in the 21 x 21 square around the centre. For the
        // centre (-4, 100), screen column 0 is i = 14 and must equal column 164 of the whole ball.
        const int i = x - c.cx + 10, j = y - c.cy + 10;
        const bool inside = i >= 0 && i <= 20 && j >= 0 && j <= 20;
        const std::uint16_t want = inside ? whole.at(150 + i, 90 + j) : sentinel;
        ASSERT_EQ(clipped.at(x, y), want) << "at " << x << "," << y;
        drawn += clipped.at(x, y) != sentinel;
      }
    }
    // Transparent pixels match as well, so this makes sure that the visible part of the ball has
    // something drawn in it.
    EXPECT_GT(drawn, 0);
    EXPECT_TRUE(clipped.padding_untouched());
  }
}

TEST(Scene1Draw, TexelZeroKeepsTheBackgroundAndEveryOtherTexelIsDrawn) {
  const auto colours = revealing_colours();
  auto scene = fresh_scene();
  // Left half of the sprite transparent, right half texel 9. With radius 10 the columns
  // i < 10 sample u < 100 and the columns i > 10 sample u > 100.
  for (std::size_t u = 0; u < 200; ++u) {
    // The sprite is 200 x 200 with u as the outer index, so one column u is 200 texels in a row.
    for (std::size_t v = 0; v < 200; ++v) TestAccess::sprite(*scene)[u * 200 + v] = u < 100 ? 0 : 9;
  }
  only_ball(*scene, 0, 170, 0, 0);
  TestAccess::balls(*scene)[0].hue_row = 7;
  Surface surface;
  TestAccess::draw_balls(*scene, surface.frame(), *colours);
  for (int j = 0; j <= 20; ++j) {
    for (int i = 0; i <= 20; ++i) {
      // The middle column falls on the border between the two halves, so nothing is claimed about
      // it.
      if (i == 10) continue;
      EXPECT_EQ(surface.at(150 + i, 90 + j), i < 10 ? sentinel : 0x0709) << i << "," << j;
    }
  }

  // The real sprite: the square's corners and edge midpoints lie outside the disc.
  auto real = fresh_scene();
  only_ball(*real, 0, 170, 0, 0);
  Surface ball;
  TestAccess::draw_balls(*real, ball.frame(), *colours);
  for (const auto& [x, y] : {std::pair{150, 90}, std::pair{170, 90}, std::pair{150, 110}, std::pair{170, 110},
                             std::pair{150, 100}, std::pair{160, 90}}) {
    EXPECT_EQ(ball.at(x, y), sentinel) << x << "," << y;
  }
  EXPECT_NE(ball.at(160, 100), sentinel);
}

TEST(Scene1Draw, HueRowAdvancesByTwoAfterDrawingWithTheOldRow) {
  const auto colours = revealing_colours();
  struct Case {
    std::int32_t before, after;
  };
  // 254 + 2 wraps to 0 and 255 + 2 to 1, which keeps the row inside the 256 rows of the
  // 65536-entry colour table.
  for (const auto& c : {Case{254, 0}, Case{255, 1}, Case{0, 2}, Case{101, 103}}) {
    SCOPED_TRACE(c.before);
    auto scene = fresh_scene();
    auto& balls = TestAccess::balls(*scene);
    only_ball(*scene, 5, 170, 0, 0);
    balls[5].hue_row = c.before;
    balls[6].hue_row = c.before;  // off the screen, still advanced
    Surface surface;
    TestAccess::draw_balls(*scene, surface.frame(), *colours);
    EXPECT_EQ(surface.at(160, 100) >> 8, c.before);
    EXPECT_EQ(balls[5].hue_row, c.after);
    EXPECT_EQ(balls[6].hue_row, c.after);
  }
}

TEST(Scene1Draw, BallsAtOrBehindTheEyeAreSkippedWithoutFaulting) {
  const auto colours = revealing_colours();
  auto scene = fresh_scene();
  // The divisor z + 200 is 0 for the first depth and -50 for the second. For the last two the
  // radius, 2000 / 2200 and 2000 / 5200, truncates to 0. None of them may draw, yet the hue still
  // steps from 10 to 12.
  for (const std::int32_t z : {-200, -250, 2000, 5000}) {
    only_ball(*scene, 3, 160, 0, z);
    TestAccess::balls(*scene)[3].hue_row = 10;
    Surface surface;
    TestAccess::draw_balls(*scene, surface.frame(), *colours);
    EXPECT_EQ(surface.bytes, Surface().bytes) << z;
    EXPECT_EQ(TestAccess::balls(*scene)[3].hue_row, 12);
  }
}

TEST(Scene1Background, EveryPixelIsThePlainLookupOfItsShiftedTunnelEntry) {
  const auto colours = revealing_colours();
  auto scene = fresh_scene();
  static const auto built = [] {
    auto map = std::make_unique<effects::TunnelMap>();
    effects::build_tunnel_map(*map);
    return map;
  }();
  const effects::TunnelMap& tunnel = *built;
  // Makes sure that the map holds an entry of 256, which does not fit in a byte. With an angle
  // offset of 2 it must wrap: 258 % 256 is row 2.
  ASSERT_EQ(tunnel.angle[100 * 320 + 159], 256);
  struct Offsets {
    std::int32_t angle, depth;
  };
  for (const auto& o : {Offsets{0, 0}, Offsets{2, 2}, Offsets{128, 254}, Offsets{254, 130}, Offsets{255, 1},
                        Offsets{127, 129}}) {
    SCOPED_TRACE(testing::Message() << o.angle << "," << o.depth);
    TestAccess::move_tunnel_to(*scene, o.angle, o.depth);
    Surface surface;
    TestAccess::draw_tunnel_background(*scene, surface.frame(), *colours);
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * screen_width + x);
        const int row = (tunnel.angle[at] + o.angle) % 256;
        const int column = (tunnel.depth[at] + o.depth) % 256;
        ASSERT_EQ(surface.at(x, y), row << 8 | column) << "at " << x << "," << y;
      }
    }
    // Angle 256 just left of the centre reads the same row as angle 0.
    EXPECT_EQ(surface.at(159, 100) >> 8, o.angle);
    EXPECT_TRUE(surface.padding_untouched());
  }
}

TEST(Scene1Background, TunnelOffsetsStartAtZeroAndStepByTwoModulo256) {
  auto scene = fresh_scene();
  // Starting away from zero lets the reset done by build_tunnel_map show.
  TestAccess::move_tunnel_to(*scene, 77, 13);
  scene->build_tunnel_map();
  EXPECT_EQ(TestAccess::angle_offset(*scene), 0);
  EXPECT_EQ(TestAccess::depth_offset(*scene), 0);
  // 127 steps of two reach 254, the last value before the wrap; one more makes 256, which is 0
  // again.
  for (int frame = 0; frame < 127; ++frame) TestAccess::advance_tunnel(*scene);
  EXPECT_EQ(TestAccess::angle_offset(*scene), 254);
  EXPECT_EQ(TestAccess::depth_offset(*scene), 254);
  TestAccess::advance_tunnel(*scene);
  EXPECT_EQ(TestAccess::angle_offset(*scene), 0);
  EXPECT_EQ(TestAccess::depth_offset(*scene), 0);
}

// FNV-1a over the 320 x 200 pixels of a 16-bit frame, row by row, without the padding.
std::uint64_t fnv1a(const display::FrameBuffer& frame) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (int y = 0; y < screen_height; ++y) {
    // Finding rows by the pitch and hashing 640 bytes of each gives the same picture the same
    // digest, whatever its padding.
    const std::uint8_t* row = frame.base + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    for (int x = 0; x < 2 * screen_width; ++x) {
      hash ^= row[x];
      // The unsigned product wraps modulo 2^64, as the hash requires. The exclusive or has to come
      // before the multiplication for this to be FNV-1a.
      hash *= 0x100000001B3ull;
    }
  }
  return hash;
}

// Scene 1's screen as start-up opens it: 16 bits in the RGB565 layout.
struct SixteenBitDisplay {
  std::uint64_t back_digest() {
    std::vector<std::uint8_t> pixels = memory.back_pixels();
    return fnv1a(display::FrameBuffer{pixels.data(), 2 * screen_width});
  }
  // Must stay above the next two members: they are initialised from it, and members are
  // initialised in the order of declaration.
  effects::testing::MemoryDisplay memory{16};
  display::Display& display = memory.display;
  const bool opened = memory.opened;
};

// The digests are a record of the frames as the scene drew them when they were taken,
// worked out by no other means: they catch a change, not a fault that was there already.
// After a change of the picture that is meant, look at the new frames (intro-capture
// --png-dir) and copy the new digests from the failure messages.
TEST(Scene1Frames, DigestsOfWholeFramesOfAFullRun) {
  struct Checkpoint {
    int frame;
    std::uint64_t digest;
  };
  // Keep these in ascending order of frame. next moves on after a match, so a row that came too
  // late would hold up all the rows after it.
  const Checkpoint checkpoints[] = {
      {1, 17745220194368605257ull},   {160, 2500653966653938618ull},   {320, 8909105741051187048ull},
      {942, 12098864205239406276ull}, {1484, 15397060741140650885ull}, {1804, 8376129870765128150ull},
  };
  const auto screen = std::make_unique<SixteenBitDisplay>();
  ASSERT_TRUE(screen->opened);
  auto scene = fresh_scene();
  std::size_t next = 0;
  for (int frame = 1; frame <= 1804; ++frame) {
    ASSERT_FALSE(scene->frame(screen->display).scene_over) << "frame " << frame;
    if (next < std::size(checkpoints) && frame == checkpoints[next].frame) {
      EXPECT_EQ(screen->back_digest(), checkpoints[next].digest) << "frame " << frame;
      ++next;
    }
  }
  // The frame that completes the choreography draws the background and no balls.
  EXPECT_TRUE(scene->frame(screen->display).scene_over);
}

TEST(Scene1Frames, AFailedLockDrawsNothingButTheSceneMovesOnAndTheHuesWait) {
  const auto screen = std::make_unique<SixteenBitDisplay>();
  ASSERT_TRUE(screen->opened);
  auto scene = fresh_scene();
  std::vector<std::int32_t> hues;
  for (const auto& ball : TestAccess::balls(*scene)) hues.push_back(ball.hue_row);
  const std::uint64_t before = screen->back_digest();
  screen->memory.locks.fail_lock = true;
  EXPECT_FALSE(scene->frame(screen->display).scene_over);
  // Cleared before the back buffer is read again, so that the failure touches the scene's frame
  // and nothing else.
  screen->memory.locks.fail_lock = false;
  EXPECT_EQ(screen->back_digest(), before);
  EXPECT_EQ(TestAccess::angle_offset(*scene), 2);
  EXPECT_EQ(TestAccess::ball_angle(*scene), 2);
  EXPECT_EQ(TestAccess::travel_counter(*scene), 1);
  // The hue rows move on with each drawing of the balls, not with each frame.
  for (std::size_t n = 0; n < hues.size(); ++n) EXPECT_EQ(TestAccess::balls(*scene)[n].hue_row, hues[n]) << n;
  // This frame gets its lock and draws the balls, so each hue row takes its first step, two frames
  // into the run: ball 26 goes from 255 to 1.
  scene->frame(screen->display);
  for (std::size_t n = 0; n < hues.size(); ++n)
    EXPECT_EQ(TestAccess::balls(*scene)[n].hue_row, (hues[n] + 2) % 256) << n;
}

}  // namespace

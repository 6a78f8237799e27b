#include "effects/scene2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "effects/random.h"
#include "memory_display.h"
#include "tests/effects/test_access.h"

namespace effects {
namespace {

using testing::digest;
using testing::MemoryDisplay;
using testing::pixel;
using platform::screen_height;
using platform::screen_pixels;
using platform::screen_width;

// The light's place and clock.
std::vector<int> light(const Scene2& scene) {
  return {TestAccess::light_x(scene), TestAccess::light_y(scene), TestAccess::light_clock(scene)};
}

class Scene2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen->opened);
    random.seed(2002);
    scene->start(random);
  }
  // Moves every blob far off the screen, where it adds nothing.
  void park_blobs() {
    for (Blob& blob : blobs()) blob = Blob{-1000, -1000, 10, 0, 0};
  }
  std::array<Blob, 101>& blobs() { return TestAccess::blobs(*scene); }
  const std::array<std::uint8_t, screen_pixels>& height() const { return TestAccess::height(*scene); }
  std::uint8_t height_at(int x, int y) const {
    return height()[static_cast<std::size_t>(y * screen_width + x)];
  }

  std::unique_ptr<MemoryDisplay> screen = std::make_unique<MemoryDisplay>();
  std::unique_ptr<Scene2> scene = std::make_unique<Scene2>();
  Random random;
};

TEST_F(Scene2Test, PlacesEachBlobWithFiveDrawsInOrder) {
  Random same;
  same.seed(2002);
  for (const Blob& blob : blobs()) {
    EXPECT_EQ(blob.x, static_cast<std::int32_t>(same.next(320)));
    EXPECT_EQ(blob.y, static_cast<std::int32_t>(same.next(200)));
    EXPECT_EQ(blob.vx, static_cast<std::int32_t>(same.next(10)) - 5);
    EXPECT_EQ(blob.vy, static_cast<std::int32_t>(same.next(10)) - 5);
    EXPECT_EQ(blob.radius, static_cast<std::int32_t>(same.next(20)) + 10);
  }
  // The kernel is built before the blobs are placed.
  EXPECT_EQ(TestAccess::kernel(*scene)[100 * 201 + 100], 120);
}

// Where no blob reaches, the index depends only on the distance to the light.
TEST_F(Scene2Test, FlatFieldGlowsAroundTheLight) {
  struct Case {
    int light_x, light_y, x, y, index;
  };
  const Case cases[] = {
      {160, 100, 160, 100, 255},  // 127 + 127 + 30, capped
      {160, 100, 100, 100, 224},  {160, 100, 200, 150, 194}, {160, 100, 33, 100, 158},
      {160, 100, 160, 0, 184},    {160, 100, 300, 0, 58},    {160, 100, 0, 199, 59},
      {0, 0, 0, 0, 255},          {0, 0, 120, 0, 164},       {0, 0, 126, 126, 32},
      {0, 0, 127, 127, 32},  // 127 - 127 is 0, which counts as 1
      {0, 0, 319, 199, 32},
  };
  park_blobs();
  for (const Case& c : cases) {
    TestAccess::set_light(*scene, c.light_x, c.light_y, 0);
    screen->fill_back(7);
    scene->frame(screen->display);
    const std::vector<std::uint8_t> pixels = screen->back_pixels();
    EXPECT_EQ(pixel(pixels, c.x, c.y), c.index)
        << "light (" << c.light_x << ", " << c.light_y << ") pixel (" << c.x << ", " << c.y << ")";
  }
}

TEST_F(Scene2Test, OverlappingCentresSaturateAt255) {
  const int expected[] = {0, 120, 240, 255, 255};
  for (int count = 0; count <= 4; ++count) {
    park_blobs();
    for (int k = 0; k < count; ++k) blobs()[static_cast<std::size_t>(k)] = Blob{100, 100, 10, 0, 0};
    TestAccess::build_height_field(*scene);
    EXPECT_EQ(height_at(100, 100), expected[count]) << count << " blobs";
  }
}

// A blob near an edge adds exactly the on-screen part of the square it adds in the middle:
// clipped, neither shifted nor wrapped onto the neighbouring rows.
TEST_F(Scene2Test, BlobAtAnEdgeAddsOnlyItsVisiblePart) {
  struct Case {
    int x, y, radius;
  };
  const Case cases[] = {{0, 0, 10},     {319, 199, 29}, {0, 100, 17},  {319, 50, 23},
                        {100, 0, 12},   {100, 199, 29}, {-5, -5, 20},  {330, 100, 15},
                        {3, 197, 25},   {160, 100, 40}, {-38, 0, 40},  {10, 190, 1}};
  for (const Case& c : cases) {
    park_blobs();
    blobs()[0] = Blob{160, 100, c.radius, 0, 0};
    TestAccess::build_height_field(*scene);
    const auto centred = height();
    blobs()[0] = Blob{c.x, c.y, c.radius, 0, 0};
    TestAccess::build_height_field(*scene);
    int differences = 0;
    for (int y = 0; y < screen_height; ++y) {
      for (int x = 0; x < screen_width; ++x) {
        const int dx = x - c.x, dy = y - c.y;
        const bool inside = std::abs(dx) <= c.radius && std::abs(dy) <= c.radius;
        const std::uint8_t want =
            inside ? centred[static_cast<std::size_t>((100 + dy) * screen_width + 160 + dx)] : 0;
        if (height_at(x, y) != want) ++differences;
      }
    }
    EXPECT_EQ(differences, 0) << "blob at (" << c.x << ", " << c.y << ") radius " << c.radius;
  }
}

TEST_F(Scene2Test, BlobWithoutRadiusAddsNothing) {
  for (const std::int32_t radius : {0, -3}) {
    park_blobs();
    blobs()[0] = Blob{100, 100, radius, 0, 0};
    TestAccess::build_height_field(*scene);
    int lit = 0;
    for (const std::uint8_t h : height()) lit += h != 0;
    EXPECT_EQ(lit, 0) << "radius " << radius;
  }
}

TEST_F(Scene2Test, BlobsTurnOnlyWhenTheyWouldPassAnEdge) {
  struct Case {
    Blob before, after;  // x, y, radius, vx, vy
  };
  const Case cases[] = {
      {{5, 5, 10, -5, -5}, {0, 0, 10, -5, -5}},        // reaching 0 exactly keeps going
      {{4, 3, 10, -5, -4}, {0, 0, 10, 5, 4}},          // would pass 0: clamped and turned
      {{315, 195, 10, 4, 4}, {319, 199, 10, 4, 4}},    // reaching 319 and 199 exactly
      {{316, 196, 10, 4, 4}, {319, 199, 10, -4, -4}},  // would pass them
      {{0, 199, 10, 0, 0}, {0, 199, 10, 0, 0}},        // standing still on the edges
      {{160, 100, 10, -5, 4}, {155, 104, 10, -5, 4}},
  };
  for (const Case& c : cases) {
    blobs()[0] = c.before;
    TestAccess::move_blobs(*scene);
    const Blob& b = blobs()[0];
    EXPECT_EQ((std::vector<int>{b.x, b.y, b.vx, b.vy}),
              (std::vector<int>{c.after.x, c.after.y, c.after.vx, c.after.vy}))
        << "from (" << c.before.x << ", " << c.before.y << ") velocity (" << c.before.vx << ", "
        << c.before.vy << ")";
  }
}

TEST_F(Scene2Test, ZeroVelocityNeverMovesAlongThatAxis) {
  blobs()[0] = Blob{37, 0, 10, 0, 3};
  blobs()[1] = Blob{0, 150, 10, -4, 0};
  for (int frame = 0; frame < 500; ++frame) {
    TestAccess::move_blobs(*scene);
    ASSERT_EQ(blobs()[0].x, 37);
    ASSERT_EQ(blobs()[1].y, 150);
  }
}

TEST_F(Scene2Test, LightStaysInTheCentreUntilTheFlag) {
  TestAccess::set_light(*scene, 160, 100, 0);
  for (int frame = 0; frame < 50; ++frame) scene->frame(screen->display);
  EXPECT_EQ((light(*scene)),
            (std::vector<int>{160, 100, 0}));

  scene->start_light_motion();
  struct Step {
    int clock, x, y;
  };
  const Step steps[] = {{1, 280, 104}, {2, 278, 108}, {100, 47, 149}};
  for (const Step& s : steps) {
    TestAccess::set_light(*scene, 160, 100, s.clock - 1);
    TestAccess::update_light(*scene);
    EXPECT_EQ((light(*scene)),
              (std::vector<int>{s.x, s.y, s.clock}));
  }
}

TEST_F(Scene2Test, FailedLockSkipsOnlyThePixels) {
  park_blobs();
  blobs()[0] = Blob{100, 100, 10, 3, -2};
  screen->fill_back(7);
  // Locked once before: the display still holds that lock's frame buffer, which a frame
  // that ignored its failed lock would draw into.
  ASSERT_EQ(screen->back_pixels()[0], 7);
  screen->locks.fail_lock = true;
  scene->start_light_motion();
  scene->frame(screen->display);
  screen->locks.fail_lock = false;

  for (const std::uint8_t p : screen->back_pixels()) ASSERT_EQ(p, 7);
  EXPECT_EQ(TestAccess::light_clock(*scene), 1);
  EXPECT_EQ(height_at(100, 100), 120);  // drawn where the blob was before its move
  EXPECT_EQ(blobs()[0].x, 103);
  EXPECT_EQ(blobs()[0].y, 98);
}

// Two still frames and two with a moving light from a fixed seed. The digests are a record
// of the frames as the scene drew them when they were taken, worked out by no other means:
// they catch a change, not a fault that was there already. After a change of the picture
// that is meant, look at the new frames (intro-capture --escape-at 1 --png-dir) and copy
// the new digests from the failure messages.
TEST_F(Scene2Test, FramesFromAFixedSeed) {
  TestAccess::set_light(*scene, 160, 100, 0);
  struct Frame {
    bool light_motion;
    int light_x, light_y;
    std::uint32_t pixels, height;
  };
  const Frame frames[] = {{false, 160, 100, 0x8d2a577au, 0x45f4b47bu},
                          {false, 160, 100, 0x44efc8eeu, 0x47d180b3u},
                          {true, 280, 104, 0x98455a16u, 0x60e991a5u},
                          {true, 278, 108, 0xbc22e49bu, 0x49db3f91u}};
  int number = 0;
  for (const Frame& f : frames) {
    ++number;
    if (f.light_motion) scene->start_light_motion();
    scene->frame(screen->display);
    const std::vector<std::uint8_t> pixels = screen->back_pixels();
    EXPECT_EQ(TestAccess::light_x(*scene), f.light_x) << "frame " << number;
    EXPECT_EQ(TestAccess::light_y(*scene), f.light_y) << "frame " << number;
    EXPECT_EQ(digest(pixels.data(), pixels.size()), f.pixels) << "frame " << number;
    EXPECT_EQ(digest(height().data(), height().size()), f.height) << "frame " << number;
    for (const std::uint8_t p : pixels) ASSERT_GE(p, 32) << "frame " << number;
    screen->display.present_frame();
  }
}

}  // namespace
}  // namespace effects

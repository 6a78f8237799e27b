/*
 * Runs Scene3 on a memory display beside a real music sequencer and checks the wave-driven dots of
 * the emblem and the banner, the timeline and the two dot pictures. The fixture passes the events
 * returned by each frame to act_on, which stops the music or sets the scene number. The two halves
 * of a frame can also be run apart, emblem first and then banner, to see what each one draws.
 * Positions are checked against plain_frame, which works out every dot separately from the scene's
 * own wave tables.
 */
#include "effects/scene3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "music/mixer.h"
#include "music/song.h"
#include "music/updater.h"
#include "memory_display.h"
#include "tests/effects/test_access.h"
#include "tests/music/test_access.h"

namespace effects {
namespace {

using testing::MemoryDisplay;
using testing::pixel;

class Scene3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen->opened);
    scene.start();
    // The music has to be running from the start, or the tests could not see the scene stop it.
    sequencer.start_playback(1);
  }
  // What the scene sequencer does with the scene's events.
  void act_on(const SceneEvents& events) {
    if (events.stop_music) sequencer.stop_playback();
    if (events.scene_over) scene_number = 4;
  }
  void frame() { act_on(scene.frame(screen->display)); }
  // The first half of a frame: the timeline and the emblem, without the banner.
  void emblem_frame() { act_on(TestAccess::emblem_frame(scene, screen->display)); }
  void banner_frame() { TestAccess::banner_frame(scene, screen->display); }

  std::unique_ptr<MemoryDisplay> screen = std::make_unique<MemoryDisplay>();
  music::Song song;
  // The mixer is built on the song and the sequencer on both, so these three members must keep
  // this order.
  music::Mixer mixer{song};
  music::Updater sequencer{song, mixer};
  Scene3 scene;
  std::uint8_t scene_number = 3;
};

TEST_F(Scene3Test, FirstFrameShowsTheEmblemAndNoBannerYet) {
  screen->fill_back(7);
  emblem_frame();
  const std::vector<std::uint8_t> emblem_only = screen->back_pixels();
  banner_frame();
  const std::vector<std::uint8_t> pixels = screen->back_pixels();

  EXPECT_EQ(TestAccess::emblem_phase(scene), 1);
  EXPECT_EQ(TestAccess::banner_phase(scene), 1);
  // One step left of the start at 400. The first column of dots then lies near 2 + 399 = 401,
  // beyond the last screen column, 319.
  EXPECT_EQ(TestAccess::banner_left(scene), 399);
  EXPECT_EQ(TestAccess::emblem_top(scene), 12);
  EXPECT_EQ(scene_number, 3);
  EXPECT_TRUE(music::TestAccess::running(sequencer));
  EXPECT_EQ(pixels, emblem_only);  // the banner is still right of the screen

  int set = 0, field = 0, black = 0;
  for (const std::uint8_t p : pixels) {
    set += p == 255;
    field += p == 151;
    black += p == 0;
  }
  // Every one of the 48 x 30 dots lands on a pixel of its own; the rest was cleared.
  EXPECT_EQ(set, 259);
  // The 259 set dots and these 1181 clear ones make up 48 * 30 = 1440. Two dots on the same pixel
  // would lower the sum.
  EXPECT_EQ(field, 1181);
  EXPECT_EQ(black, platform::screen_pixels - 1440);
  EXPECT_EQ(pixel(pixels, 53, 18), 151);  // dot (1, 1)
  EXPECT_EQ(pixel(pixels, 106, 72), 255);
}

// Frame n of the scene drawn the plain way: every dot placed on its own from the wave
// tables, with none of the scene's shortcuts (one lock, indices filled in advance).
std::vector<std::uint8_t> plain_frame(const WaveTables& waves, int n) {
  std::vector<std::uint8_t> pixels(platform::screen_pixels, 0);
  struct Picture {
    int columns, rows;
    double spacing, strong, weak;
    int left, top;
    std::span<const std::int8_t> column_wave, diagonal_wave;
    bool (*dot)(int, int);
    std::uint8_t field;
  };
  const Picture pictures[] = {
      {48, 30, 4.0, 0.7, 0.07, 45, 12, waves.emblem_column, waves.emblem_diagonal, emblem_dot, 151},
      {207, 10, 2.0, 0.07, 0.02, 400 - n, 160, waves.banner_column, waves.banner_diagonal,
       banner_dot, 0},
  };
  // The emblem comes first, since the banner is drawn over it and its clear dots write 0 rather
  // than leave the pixel alone.
  for (const Picture& p : pictures) {
    for (int i = 1; i <= p.columns; ++i) {
      for (int j = 1; j <= p.rows; ++j) {
        // n moves the waves on by one entry a frame, and the remainder wraps the index at the
        // table's own length.
        const double c = p.column_wave[static_cast<std::size_t>(i + n) % p.column_wave.size()];
        const double d = p.diagonal_wave[static_cast<std::size_t>(i + j + n) % p.diagonal_wave.size()];
        // Halves to even, as nearbyint rounds by default.
        const double x = std::nearbyint(p.spacing * i + p.left + p.strong * d + p.weak * c);
        // The column wave acts mainly on y and the diagonal wave mainly on x. With c = 0 and d =
        // 10, emblem dot (1, 1) at top 12 lands on x = 4 + 45 + 7 = 56 and y = 16.7, rounded to
        // 17.
        const double y = std::nearbyint(p.spacing * j + p.top + p.strong * c + p.weak * d);
        // Dots in row 0 and column 0 are left out, as well as those off the screen.
        if (x >= 1 && x < platform::screen_width && y >= 1 && y < platform::screen_height)
          pixels[static_cast<std::size_t>(y * platform::screen_width + x)] = p.dot(i, j) ? 255 : p.field;
      }
    }
  }
  return pixels;
}

TEST_F(Scene3Test, DotsSitWhereTheWavesPutThem) {
  int number = 0;
  // By frame 300 the banner's left edge has come to 400 - 300 = 100, so this check covers both
  // pictures. The numbers must ascend, because the scene is run on from one check to the next.
  for (const int check : {1, 2, 300}) {
    while (number < check) {
      frame();
      ++number;
    }
    const std::vector<std::uint8_t> want = plain_frame(TestAccess::waves(scene), number);
    const std::vector<std::uint8_t> pixels = screen->back_pixels();
    ASSERT_EQ(pixels.size(), want.size());
    int differences = 0;
    for (std::size_t k = 0; k < want.size(); ++k) differences += pixels[k] != want[k];
    EXPECT_EQ(differences, 0) << "frame " << number;
  }
  const std::vector<std::uint8_t> pixels = screen->back_pixels();
  EXPECT_EQ(pixel(pixels, 222, 164), 255);  // banner letters
  EXPECT_EQ(pixel(pixels, 148, 170), 255);
}

TEST_F(Scene3Test, RowZeroIsNeverWritten) {
  TestAccess::move_emblem_to(scene, -4);  // the top row of dots then falls on rows -1 to 1
  emblem_frame();
  const std::vector<std::uint8_t> pixels = screen->back_pixels();
  int row0 = 0, row1 = 0;
  for (int x = 0; x < platform::screen_width; ++x) {
    row0 += pixel(pixels, x, 0) != 0;
    row1 += pixel(pixels, x, 1) != 0;
  }
  EXPECT_EQ(row0, 0);
  // Dots in row 1 show that the emblem did reach the top edge, so the empty row 0 is no accident
  // of its position.
  EXPECT_GT(row1, 0);
}

TEST_F(Scene3Test, ColumnZeroIsNeverWritten) {
  // The banner's first columns of dots pass x = 0 at one position or another, by the waves.
  int column0 = 0, column1 = 0;
  // banner_frame steps one to the left before it draws, so the banner is drawn at 1 down to -13.
  // At -12, for instance, dot column 6 lies at 2 * 6 - 12 = 0 before the waves shift it.
  for (std::int32_t left = 2; left >= -12; --left) {
    // Banner dots are written as 0 or 255, so a ground of 7 shows the clear ones too.
    screen->fill_back(7);
    TestAccess::move_banner_to(scene, left);
    banner_frame();
    const std::vector<std::uint8_t> pixels = screen->back_pixels();
    for (int y = 0; y < platform::screen_height; ++y) {
      column0 += pixel(pixels, 0, y) != 7;
      column1 += pixel(pixels, 1, y) != 7;
    }
  }
  EXPECT_EQ(column0, 0);
  EXPECT_GT(column1, 0);
}

TEST_F(Scene3Test, BannerClearDotsCoverTheEmblem) {
  TestAccess::move_emblem_to(scene, 140);  // sunk far enough to lie under the banner
  TestAccess::move_banner_to(scene, 60);
  emblem_frame();
  const std::vector<std::uint8_t> before = screen->back_pixels();
  banner_frame();
  const std::vector<std::uint8_t> after = screen->back_pixels();

  int covered = 0, letters = 0, other = 0;
  for (std::size_t k = 0; k < after.size(); ++k) {
    if (after[k] == before[k]) continue;
    // Clear banner dots may also cover set emblem dots. Such a change from 255 to 0 passes all
    // three branches uncounted.
    if (after[k] == 0 && before[k] == 151) ++covered;
    else if (after[k] == 255) ++letters;
    else if (after[k] != 0) ++other;
  }
  EXPECT_GT(covered, 0);
  EXPECT_GT(letters, 0);
  EXPECT_EQ(other, 0);
}

TEST_F(Scene3Test, BannerLeftStopsAtMinus610) {
  struct Case {
    std::int32_t before, after;
  };
  // At -610 the last dot column lies near 2 * 207 - 610 = -196, so the banner is well off the
  // screen when it stops.
  const Case cases[] = {{400, 399}, {-600, -601}, {-609, -610}, {-610, -610}};
  for (const Case& c : cases) {
    TestAccess::move_banner_to(scene, c.before);
    banner_frame();
    EXPECT_EQ(TestAccess::banner_left(scene), c.after) << "from " << c.before;
  }
  for (int k = 0; k < 100; ++k) banner_frame();
  EXPECT_EQ(TestAccess::banner_left(scene), -610);
}

TEST_F(Scene3Test, MusicStopsFromTheFirstFramePastMinus600) {
  TestAccess::move_banner_to(scene, -600);
  frame();  // -600 is not past it; the banner moves on to -601
  EXPECT_TRUE(music::TestAccess::running(sequencer));
  EXPECT_EQ(TestAccess::emblem_top(scene), 12);

  // The emblem's half of the frame runs first and sees the -601 left by the frame before. From
  // here on it also sinks by one row a frame.
  frame();
  EXPECT_FALSE(music::TestAccess::running(sequencer));
  EXPECT_EQ(TestAccess::emblem_top(scene), 13);

  // Stopped again in every later frame, also when something started the music meanwhile.
  sequencer.start_playback(1);
  // The scene asks for the stop in each of these frames and not just once, so a restart lasts no
  // longer than until the next frame.
  frame();
  EXPECT_FALSE(music::TestAccess::running(sequencer));
  frame();
  EXPECT_FALSE(music::TestAccess::running(sequencer));
  EXPECT_EQ(TestAccess::emblem_top(scene), 15);
}

TEST_F(Scene3Test, WholeSceneEndsInFrame1240) {
  int stopped_in = 0, ended_in = 0;
  for (int number = 1; number <= 1240; ++number) {
    frame();
    if (stopped_in == 0 && !music::TestAccess::running(sequencer)) stopped_in = number;
    if (ended_in == 0 && scene_number == 4) ended_in = number;
  }
  // The banner stands at 400 - n after frame n, so it reaches -601 in frame 1001, and frame 1002
  // is the first to find it there.
  EXPECT_EQ(stopped_in, 1002);
  EXPECT_EQ(ended_in, 1240);
  // Sinking from frame 1002 to frame 1240 makes 239 steps, and 12 + 239 = 251.
  EXPECT_EQ(TestAccess::emblem_top(scene), 251);
  EXPECT_EQ(TestAccess::banner_left(scene), -610);
  EXPECT_EQ(TestAccess::emblem_phase(scene), 1240);  // the last frame is still drawn
  EXPECT_EQ(TestAccess::banner_phase(scene), 1240);
}

TEST_F(Scene3Test, FailedLockSkipsOnlyTheDots) {
  screen->fill_back(7);
  ASSERT_EQ(screen->back_pixels()[0], 7);  // a frame buffer from an earlier lock is at hand
  screen->locks.fail_lock = true;
  // Clearing the screen does not depend on the lock, so the 7s turn to 0 here while the dots stay
  // away.
  frame();
  screen->locks.fail_lock = false;
  for (const std::uint8_t p : screen->back_pixels()) ASSERT_EQ(p, 0);  // cleared, no dots
  EXPECT_EQ(TestAccess::emblem_phase(scene), 1);
  EXPECT_EQ(TestAccess::banner_phase(scene), 1);
  EXPECT_EQ(TestAccess::banner_left(scene), 399);
}

std::string emblem_row(int row) {
  std::string dots;
  // Columns and rows of both pictures count from 1, as in the formula that places the dots.
  for (int column = 1; column <= 48; ++column) dots += emblem_dot(column, row) ? '1' : '0';
  return dots;
}

TEST(EmblemPicture, Rows) {
  struct Row {
    int row;
    const char* dots;
  };
  // A sample of the 30 rows. The total below guards the others against a dot gained or lost.
  const Row rows[] = {
      {1, "000000000000000000000000000000000000000000000000"},
      {2, "000000000000000000111110000000000000000000000000"},
      {6, "000000000001111111111000000011000000000000000000"},
      {11, "000000001111111100000000000000010000000000000000"},
      {13, "000000001111111000000000000001111100000000000000"},
      {16, "000000001111111000000000000001111100000000000000"},
      {23, "000000000001111111111000000011000000000000000000"},
      {27, "000000000000000000011100000000000000000000000000"},
      {30, "000000000000000000000000000000000000000000000000"},
  };
  for (const Row& r : rows) EXPECT_EQ(emblem_row(r.row), r.dots) << "row " << r.row;
  int set = 0;
  for (int row = 1; row <= 30; ++row)
    for (int column = 1; column <= 48; ++column) set += emblem_dot(column, row);
  EXPECT_EQ(set, 259);
  // One step outside each edge must read as clear. Column 19 is set in row 2, so its probes use a
  // column that does hold dots.
  EXPECT_FALSE(emblem_dot(0, 2) || emblem_dot(49, 2) || emblem_dot(19, 0) || emblem_dot(19, 31));
}

std::string banner_row(int row) {
  std::string dots;
  for (int column = 1; column <= 207; ++column) dots += banner_dot(column, row) ? '#' : '.';
  return dots;
}

TEST(BannerPicture, OneLineOfLettersOnRowsTwoToSix) {
  struct Row {
    int row;
    const char* dots;
  };
  const std::string blank(207, '.');
  const Row rows[] = {
      {2, ".###.###..###.###.###.###.#..#..###..##..###..##....##..#...#....###.#..#.###...##..##..###..###.###...##...##..###..###.#..#.###...##..###.###...###...##..###..###.#.#......................................."},
      {3, "#....#..#.#...#....#...#..##.#.#....#.....#..#..#..#..#.#...#.....#..#..#.#....#...#..#.#..#.#...#..#.#....#..#..#....#..#..#.#....#..#.#.#.#..#..#..#.#..#.#..#..#..#.#......................................."},
      {4, "#.##.###..##..##...#...#..#.##.#.##..#....#..#..#..####.#...#.....#..####.##...#...#..#.#..#.##..###...#...####..#....#..####.##...#..#.###.###...###..####.###...#...#........................................"},
      {5, "#..#.#.#..#...#....#...#..#..#.#..#...#...#..#..#..#..#.#...#.....#..#..#.#....#...#..#.#..#.#...#.#....#..#..#..#....#..#..#.#....#.##...#.#.#...#....#..#.#.#...#...#........................................"},
      {6, ".###.#..#.###.###..#..###.#..#..###.##....#...##...#..#.###.###...#..#..#.###...##..##..###..###.#..#.##...#..#..#....#..#..#.###...###.##..#..#..#....#..#.#..#..#...#........................................"},
  };
  for (const Row& r : rows) EXPECT_EQ(banner_row(r.row), r.dots) << "row " << r.row;
  // The letters fill rows 2 to 6. These rows are blank, but their dots are still drawn, as 0.
  for (int row : {1, 7, 8, 9, 10}) EXPECT_EQ(banner_row(row), blank) << "row " << row;
  // Dot (1, 3) is set, so the probe at column 0 lies right beside a set dot and would show an
  // index that is off by one.
  EXPECT_FALSE(banner_dot(0, 3) || banner_dot(208, 3) || banner_dot(1, 0) || banner_dot(1, 11));
}

}  // namespace
}  // namespace effects

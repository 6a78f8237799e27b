// The display over the memory device: opening, the frame buffer, presenting.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "backends/headless/headless.h"
#include "display/display.h"
#include "tests/display/test_access.h"

namespace {

using backends::Call;

// Rows padded, so that code assuming 320 or 640 bytes per row goes wrong here.
backends::headless::Options padded_rows() {
  backends::headless::Options options;
  options.row_padding = 64;
  return options;
}

// Counts the refused openings, and tells of each at the moment the show would end.
struct Refusal final : platform::OpeningRefusal {
  void on_display_failure() override {
    ++count;
    if (then) then();
  }
  int count = 0;
  std::function<void()> then;
};

struct OpenDisplay {
  OpenDisplay() { EXPECT_TRUE(display.open_display(window, refusal)); }
  backends::headless::Headless headless{padded_rows()};
  display::ColourTables colours;
  display::Display display{headless.platform().screen, colours};
  Refusal refusal;
  platform::WindowHandle window = static_cast<platform::WindowHandle>(1);
};

TEST(Display, OpensAThreeSurfaceChainAndReopensAtANewDepthKeepingTheColourTables) {
  OpenDisplay d;
  EXPECT_EQ(d.headless.display().mode_bits_per_pixel(), 16);
  EXPECT_EQ(display::TestAccess::colour(d.colours, 0, 255), 0xFB2C);
  EXPECT_EQ(d.headless.display().live_objects(), 3) << "device, primary and back buffer";

  display::TestAccess::colour_table(d.colours).fill(0x1234);
  d.headless.hooks().record_calls(true);
  EXPECT_TRUE(d.display.reopen(d.window, 8, d.refusal));
  EXPECT_EQ(d.headless.hooks().count(Call::restore_display_mode), 1) << "closed first";
  EXPECT_EQ(d.headless.hooks().count(Call::release_direct_draw), 1);
  EXPECT_EQ(d.headless.display().live_objects(), 3);
  EXPECT_EQ(d.headless.display().mode_bits_per_pixel(), 8);
  EXPECT_EQ(display::TestAccess::colour(d.colours, 0, 255), 0x1234) << "reopening leaves the tables alone";
}

TEST(Display, TheBackBufferDesignatesTheNextSurfaceToBeShownAfterEveryFlip) {
  OpenDisplay d;
  std::vector<std::uint8_t*> bases;
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_TRUE(d.display.lock_frame_buffer());
    bases.push_back(d.display.frame_buffer().base);
    d.display.frame_buffer().base[0] = static_cast<std::uint8_t>(frame + 1);
    d.display.unlock_frame_buffer();
    d.display.present_frame();
    EXPECT_EQ(d.headless.display().front().pixels[0], frame + 1) << "the drawn frame is shown";
  }
  EXPECT_NE(bases[0], bases[1]);
  EXPECT_NE(bases[1], bases[2]);
  EXPECT_EQ(bases[0], bases[3]) << "three surfaces take turns";
}

TEST(Display, ThePitchComesFromTheLockAndIsWiderThanTheRow) {
  for (int padding : {0, 64, 200}) {
    backends::headless::Options options;
    options.row_padding = padding;
    backends::headless::Headless headless(options);
    display::ColourTables colours;
    display::Display display(headless.platform().screen, colours);
    Refusal refusal;
    ASSERT_TRUE(display.open_display(static_cast<platform::WindowHandle>(1), refusal));
    ASSERT_TRUE(display.lock_frame_buffer());
    EXPECT_EQ(display.frame_buffer().pitch, 640 + padding);
    display.unlock_frame_buffer();
  }
}

TEST(Display, PutPixelWritesOnlyInsideTheScreen) {
  OpenDisplay d;
  ASSERT_TRUE(d.display.reopen(d.window, 8, d.refusal));
  ASSERT_TRUE(d.display.lock_frame_buffer());
  const auto& frame = d.display.frame_buffer();
  const std::vector<std::uint8_t> before(frame.base, frame.base + frame.pitch * 200);
  for (auto [x, y] : {std::pair{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {-1, -1}, {320, 200}}) {
    d.display.put_pixel(x, y, 9);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(frame.base, frame.base + frame.pitch * 200), before);
  d.display.put_pixel(319, 199, 9);
  d.display.put_pixel(0, 0, 7);
  EXPECT_EQ(frame.base[199 * frame.pitch + 319], 9);
  EXPECT_EQ(frame.base[0], 7);
  d.display.unlock_frame_buffer();
}

TEST(Display, FillCoversTheWholeSurface) {
  OpenDisplay d;
  d.display.fill_frame(0xABCD);
  ASSERT_TRUE(d.display.lock_frame_buffer());
  const auto& frame = d.display.frame_buffer();
  for (int y : {0, 199}) {
    for (int x : {0, 319}) {
      EXPECT_EQ(frame.base[y * frame.pitch + 2 * x] | frame.base[y * frame.pitch + 2 * x + 1] << 8, 0xABCD);
    }
  }
  d.display.unlock_frame_buffer();
}

TEST(Display, PresentAndPaletteAfterCloseDoNothing) {
  OpenDisplay d;
  d.display.close_display();
  d.headless.hooks().record_calls(true);
  d.display.present_frame();
  d.display.attach_palette(display::scene_palette());
  EXPECT_TRUE(d.headless.hooks().calls().empty());
  EXPECT_EQ(d.headless.frames_presented(), 0u);
}

TEST(Display, ClosingReleasesInOrderAndRestoresTheMode) {
  OpenDisplay d;
  d.display.attach_palette(display::scene_palette());
  d.headless.hooks().record_calls(true);
  d.display.close_display();
  std::vector<std::pair<Call, std::uint64_t>> expected = {
      {Call::restore_display_mode, 0},
      {Call::release_surface, 4},
      {Call::release_surface, 3},
      {Call::release_palette, 0},
      {Call::set_cooperative_level, backends::ddscl_normal},
      {Call::release_direct_draw, 0}};
  EXPECT_EQ(d.headless.hooks().calls(), expected);
}

TEST(Display, AFailingStepStopsTheOpeningAndTheFirstInterfaceGoesAfterTheShowEnds) {
  backends::headless::Headless headless;
  display::ColourTables colours;
  display::Display display(headless.platform().screen, colours);
  headless.hooks().fail(Call::create_surface);
  headless.hooks().record_calls(true);
  Refusal refusal;
  int released_when_told = -1;
  refusal.then = [&] { released_when_told = headless.hooks().count(Call::release_first); };
  EXPECT_FALSE(display.open_display(static_cast<platform::WindowHandle>(1), refusal));
  EXPECT_EQ(refusal.count, 1);
  EXPECT_EQ(headless.hooks().calls_of({Call::get_attached_surface}).size(), 0u)
      << "no step after the failing one";
  EXPECT_EQ(released_when_told, 0) << "held while the show ends";
  EXPECT_EQ(headless.hooks().count(Call::release_first), 1);
}

TEST(Display, AGrantedOpeningEndsNothing) {
  OpenDisplay d;
  EXPECT_EQ(d.refusal.count, 0);
  EXPECT_EQ(d.headless.hooks().count(Call::release_first), 1);
}

}  // namespace

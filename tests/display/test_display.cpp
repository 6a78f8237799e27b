// The display over the memory screen: opening, the frame buffer, presenting.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "backends/headless/headless.h"
#include "display/display.h"
#include "tests/backends/memory/test_access.h"
#include "tests/display/test_access.h"

namespace {

using backends::Call;
using Screen = backends::memory::TestAccess;

// Rows padded, so that code assuming 320 or 640 bytes per row goes wrong here.
backends::headless::Options padded_rows() {
  backends::headless::Options options;
  // A 16-bit row of 320 pixels takes 640 bytes, so with this padding the pitch is 704.
  options.row_padding = 64;
  return options;
}

// Counts the refused openings, and tells of each at the moment the show would end.
struct Refusal final : platform::OpeningRefusal {
  void on_display_failure() override {
    // The count goes up before the callback runs, so the callback already sees this refusal
    // counted.
    ++count;
    // Calling an empty std::function throws, so a test that sets no callback must skip the call.
    if (then) then();
  }
  int count = 0;
  std::function<void()> then;
};

// Members are built in declaration order: the display holds on to the screen and the tables, so
// both come before it, and the constructor body opens it once everything exists. A refused opening
// is recorded as a failure but does not stop the test.
struct OpenDisplay {
  OpenDisplay() { EXPECT_TRUE(display.open_display(refusal)); }
  backends::headless::Headless headless{padded_rows()};
  display::ColourTables colours;
  display::Display display{headless.platform().screen, colours};
  Refusal refusal;
};

TEST(Display, OpensAndReopensAtANewDepthKeepingTheColourTables) {
  OpenDisplay d;
  EXPECT_EQ(Screen::bits_per_pixel(d.headless.screen()), 16);
  EXPECT_EQ(display::TestAccess::colour(d.colours, 0, 255), 0xFB2C);

  // Overwrites the built entries, 0xFB2C among them, so that a rebuild during the reopening would
  // show as a lost 0x1234.
  display::TestAccess::colour_table(d.colours).fill(0x1234);
  // Recording starts after the fixture's own opening, which therefore stays out of the expected
  // calls.
  d.headless.hooks().record_calls(true);
  EXPECT_TRUE(d.display.reopen(8, d.refusal));
  EXPECT_EQ(d.headless.hooks().calls_of({Call::close_display, Call::open_display}),
            (std::vector<Call>{Call::close_display, Call::open_display}))
      << "closed first";
  EXPECT_EQ(Screen::bits_per_pixel(d.headless.screen()), 8);
  EXPECT_EQ(display::TestAccess::colour(d.colours, 0, 255), 0x1234) << "reopening leaves the tables alone";
}

TEST(Display, EachPresentShowsTheFrameJustDrawn) {
  OpenDisplay d;
  std::vector<std::uint8_t> shown;
  d.headless.on_frame([&](const backends::memory::FrameView& frame, std::uint64_t) {
    shown.push_back(frame.pixels[0]);
  });
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(d.display.lock_frame_buffer());
    // The values 1, 2 and 3 all differ, so a frame shown late or twice would change the recorded
    // sequence.
    d.display.frame_buffer().base[0] = static_cast<std::uint8_t>(frame + 1);
    d.display.unlock_frame_buffer();
    d.display.present_frame();
  }
  EXPECT_EQ(shown, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(Display, ThePitchComesFromTheLockAndIsWiderThanTheRow) {
  for (int padding : {0, 64, 200}) {
    backends::headless::Options options;
    options.row_padding = padding;
    backends::headless::Headless headless(options);
    display::ColourTables colours;
    display::Display display(headless.platform().screen, colours);
    Refusal refusal;
    ASSERT_TRUE(display.open_display(refusal));
    ASSERT_TRUE(display.lock_frame_buffer());
    // At 16 bits 320 pixels take 640 bytes; a padding of 200 gives a pitch of 840.
    EXPECT_EQ(display.frame_buffer().pitch, 640 + padding);
    display.unlock_frame_buffer();
  }
}

TEST(Display, PutPixelWritesOnlyInsideTheScreen) {
  OpenDisplay d;
  // At 8 bits a pixel is one byte, so x serves directly as the byte offset in the row.
  ASSERT_TRUE(d.display.reopen(8, d.refusal));
  ASSERT_TRUE(d.display.lock_frame_buffer());
  const auto& frame = d.display.frame_buffer();
  // The copy takes in the row padding too: a stray write at x = 320 in row 0 would land there and
  // be noticed.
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
      // The low byte comes first: 0xCD | 0xAB << 8 gives 0xABCD.
      EXPECT_EQ(frame.base[y * frame.pitch + 2 * x] | frame.base[y * frame.pitch + 2 * x + 1] << 8, 0xABCD);
    }
  }
  d.display.unlock_frame_buffer();
}

TEST(Display, PresentAndPaletteAfterCloseDoNothing) {
  OpenDisplay d;
  d.display.close_display();
  d.display.present_frame();
  d.display.attach_palette(display::scene_palette());
  // Nothing was presented before the close either, so a count of zero shows that the late call had
  // no effect.
  EXPECT_EQ(d.headless.frames_presented(), 0u);
  EXPECT_EQ(Screen::attached_palette(d.headless.screen()), nullptr);
}

}  // namespace

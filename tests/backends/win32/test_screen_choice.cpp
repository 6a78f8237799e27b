// The way out of a refused exclusive mode, driven through the show's own display layer: the
// exclusive screen on a recording DirectDraw device that refuses one call, and the memory
// screen the show goes on with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "backends/memory/memory_screen.h"
#include "backends/text/rasteriser.h"
#include "backends/win32/direct_draw/direct_draw_screen.h"
#include "backends/win32/screen_choice.h"
#include "display/colour_tables.h"
#include "display/display.h"
#include "tests/backends/memory/test_access.h"
#include "tests/backends/win32/recording_device.h"

namespace backends::win32 {
namespace {

using fakes::Record;
using fakes::RecordingDevice;
using Call = fakes::DirectDrawCall;
using Memory = memory::TestAccess;

class Told final : public ScreenChoiceEvents {
 public:
  void windowed() override { ++times; }
  int times = 0;
};

class Refusals final : public platform::OpeningRefusal {
 public:
  void on_display_failure() override { ++count; }
  int count = 0;
};

class Frames final : public memory::PresentSink {
 public:
  void present(const memory::FrameView& frame) override { shown.push_back(frame); }
  std::vector<memory::FrameView> shown;
};

// The desktop's mode is given back on the device before the device itself goes: once the
// device is released there is no asking for the mode any more. A refused call is recorded
// too, but changed nothing.
bool mode_given_back_before_release(const Record& calls, Call refused) {
  bool mode_set = false;
  for (const auto& [call, argument] : calls) {
    if (call == Call::set_display_mode && refused != Call::set_display_mode) mode_set = true;
    if (call == Call::restore_display_mode) mode_set = false;
    if (call == Call::release_direct_draw && mode_set) return false;
  }
  return true;
}

// The pixel each frame puts at (5, 3), found through the frame's pitch.
std::uint8_t drawn(const memory::FrameView& frame) { return frame.pixels[3 * frame.pitch + 5]; }

platform::PaletteEntries grey_ramp() {
  platform::PaletteEntries entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    entries[i] = platform::PaletteEntry{level, level, level, 0};
  }
  return entries;
}

struct Rig {
  explicit Rig(Call refused, bool start_windowed = false)
      : choice(exclusive_screen, windowed, told, start_windowed) {
    device.refused = refused;
    windowed.set_present_sink(&frames);
  }
  // What the show does in its three scenes: open at 16 bits, draw and show a frame, open
  // again at 8 bits with the palette, draw and show, and let go of everything at the end.
  void play() {
    opened_16 = display.open_display(refusal);
    frame();
    opened_8 = display.reopen(8, refusal);
    display.attach_palette(grey_ramp());
    frame();
  }
  void frame() {
    if (display.lock_frame_buffer()) {
      display.put_pixel(5, 3, 7);
      display.unlock_frame_buffer();
    }
    if (choice.begin_text()) choice.end_text();
    display.present_frame();
  }
  void end() {
    display.close_display();
    display.release_objects();
  }
  // The exclusive device let go of all it had made, and gave the desktop back first.
  void expect_exclusive_gone() const {
    EXPECT_EQ(device.live_objects, 0);
    EXPECT_EQ(device.mode_bits, 0);
    EXPECT_TRUE(mode_given_back_before_release(device.calls, device.refused));
  }

  RecordingDevice device;
  DirectDrawScreen exclusive_screen{device, device};
  text::Rasteriser rasteriser;
  // Rows padded, as on every screen a test draws on.
  memory::MemoryScreen windowed{rasteriser, 64};
  Told told;
  Frames frames;
  ScreenChoice choice;
  Refusals refusal;
  display::ColourTables tables;
  display::Display display{choice, tables};
  bool opened_16 = false;
  bool opened_8 = false;
};

TEST(ScreenChoice, EachRefusedStepOfTheOpeningGoesOnOnTheMemoryScreen) {
  struct Case {
    Call refused;
    bool mode_set;  // the exclusive device had changed the mode when the step was refused
  };
  for (const Case c : {Case{Call::direct_draw_create, false}, Case{Call::query_interface, false},
                       Case{Call::set_cooperative_level, false},
                       Case{Call::set_display_mode, false}, Case{Call::create_surface, true},
                       Case{Call::get_attached_surface, true}, Case{Call::create_palette, true},
                       Case{Call::set_palette, true}}) {
    SCOPED_TRACE(fakes::name_of(c.refused));
    auto rig = std::make_unique<Rig>(c.refused);
    rig->play();
    EXPECT_TRUE(rig->opened_16);
    EXPECT_TRUE(rig->opened_8);
    EXPECT_EQ(rig->refusal.count, 0) << "the show went on";
    EXPECT_TRUE(rig->choice.windowed());
    rig->expect_exclusive_gone();
    if (c.mode_set) {
      EXPECT_TRUE(std::any_of(rig->device.calls.begin(), rig->device.calls.end(),
                              [](const auto& call) { return call.first == Call::restore_display_mode; }));
    }
    // The show went on: at 8 bits with its palette, the frames shown.
    EXPECT_EQ(Memory::bits_per_pixel(rig->windowed), 8);
    ASSERT_NE(Memory::attached_palette(rig->windowed), nullptr);
    EXPECT_EQ(*Memory::attached_palette(rig->windowed), grey_ramp());
    ASSERT_FALSE(rig->frames.shown.empty());
    EXPECT_EQ(rig->frames.shown.back().bits_per_pixel, 8);
    EXPECT_EQ(drawn(rig->frames.shown.back()), 7);
    EXPECT_EQ(rig->told.times, 1);
    rig->end();
    EXPECT_FALSE(Memory::is_open(rig->windowed));
    EXPECT_EQ(rig->device.live_objects, 0);
  }
}

TEST(ScreenChoice, AGrantedExclusiveModeIsTheOnlyScreenUsed) {
  Rig rig(Call::none);
  rig.play();
  EXPECT_FALSE(rig.choice.windowed());
  EXPECT_EQ(rig.device.mode_bits, 8);
  EXPECT_FALSE(Memory::is_open(rig.windowed));
  EXPECT_TRUE(rig.frames.shown.empty());
  EXPECT_EQ(rig.told.times, 0);
  rig.end();
  rig.expect_exclusive_gone();
}

TEST(ScreenChoice, AGrantedExclusiveModeSeesTheShowsCallsInTheirOrder) {
  // The same scenes straight on the device, and through the way out that was not needed.
  RecordingDevice direct;
  DirectDrawScreen screen(direct, direct);
  display::ColourTables tables;
  display::Display straight(screen, tables);
  Refusals refusal;
  static_cast<void>(straight.open_display(refusal));
  static_cast<void>(straight.reopen(8, refusal));
  straight.attach_palette(grey_ramp());
  straight.present_frame();
  straight.close_display();
  straight.release_objects();

  Rig rig(Call::none);
  static_cast<void>(rig.display.open_display(rig.refusal));
  static_cast<void>(rig.display.reopen(8, rig.refusal));
  rig.display.attach_palette(grey_ramp());
  rig.display.present_frame();
  rig.end();
  ASSERT_FALSE(direct.calls.empty());
  EXPECT_EQ(rig.device.calls, direct.calls);
}

TEST(ScreenChoice, LeavingTheExclusiveModeGoesOnAtTheSameDepthWithThePalette) {
  Rig rig(Call::none);
  rig.play();
  ASSERT_FALSE(rig.choice.windowed());
  ASSERT_TRUE(rig.choice.leave_exclusive());
  rig.expect_exclusive_gone();
  EXPECT_EQ(rig.told.times, 1);
  EXPECT_EQ(Memory::bits_per_pixel(rig.windowed), 8);
  ASSERT_NE(Memory::attached_palette(rig.windowed), nullptr);
  EXPECT_EQ(*Memory::attached_palette(rig.windowed), grey_ramp());
  rig.frame();
  ASSERT_EQ(rig.frames.shown.size(), 1u);
  EXPECT_EQ(drawn(rig.frames.shown[0]), 7);
  rig.end();
  EXPECT_FALSE(Memory::is_open(rig.windowed));
}

TEST(ScreenChoice, AWindowAskedForNeverTouchesTheExclusiveDevice) {
  Rig rig(Call::none, true);
  rig.play();
  rig.end();
  EXPECT_TRUE(rig.device.calls.empty());
  EXPECT_EQ(rig.frames.shown.size(), 2u);
  EXPECT_EQ(rig.told.times, 1);
}

}  // namespace
}  // namespace backends::win32

// The way out of a refused exclusive mode, driven through the show's own display layer with
// two memory screens: one standing for the exclusive device, refusing one call and recording
// the calls made, and the one the show goes on with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "backends/win32/direct_draw/direct_draw_screen.h"
#include "backends/emulated/calls.h"
#include "backends/win32/direct_draw/memory_device.h"
#include "backends/text/rasteriser.h"
#include "backends/win32/screen_choice.h"
#include "display/colour_tables.h"
#include "display/display.h"

namespace backends::win32 {
namespace {

// Refuses one call, every time, and keeps the calls made.
class Refusing final : public CallHooks {
 public:
  explicit Refusing(Call refused) : refused_(refused) {}
  bool fails(Call call) override { return call == refused_; }
  void record(Call call, std::uint64_t) override { calls.push_back(call); }
  std::vector<Call> calls;

 private:
  Call refused_;
};

class Told final : public ScreenChoiceEvents {
 public:
  void windowed_for(WindowHandle window) override { windows.push_back(window); }
  std::vector<WindowHandle> windows;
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

constexpr auto window = static_cast<WindowHandle>(0x1234);
constexpr Call nothing = Call::count_;

// The desktop's mode is given back on the device before the device itself goes: once the
// device is released there is no asking for the mode any more. A refused call is recorded
// too, but changed nothing.
bool mode_given_back_before_release(const std::vector<Call>& calls, Call refused) {
  bool mode_set = false;
  for (const Call call : calls) {
    if (call == Call::set_display_mode && refused != Call::set_display_mode) mode_set = true;
    if (call == Call::restore_display_mode) mode_set = false;
    if (call == Call::release_direct_draw && mode_set) return false;
  }
  return true;
}

PaletteEntries grey_ramp() {
  PaletteEntries entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    entries[i] = PaletteEntry{level, level, level, 0};
  }
  return entries;
}

struct Rig {
  explicit Rig(Call refused, bool start_windowed = false)
      : refusing(refused),
        exclusive(rasteriser, refusing),
        emulated(rasteriser),
        exclusive_screen(exclusive, exclusive),
        windowed_screen(emulated, emulated),
        choice(exclusive_screen, windowed_screen, told, start_windowed),
        display(choice, tables) {
    emulated.set_present_sink(&frames);
  }
  // What the show does in its three scenes: open at 16 bits, draw and show a frame, open
  // again at 8 bits with the palette, draw and show, and let go of everything at the end.
  void play() {
    opened_16 = display.open_display(window, refusal);
    frame();
    opened_8 = display.reopen(window, 8, refusal);
    display.attach_palette(grey_ramp());
    frame();
  }
  void frame() {
    if (display.lock_frame_buffer()) {
      display.put_pixel(0, 0, 7);
      display.unlock_frame_buffer();
    }
    if (choice.begin_text()) choice.end_text();
    display.present_frame();
  }
  void end() {
    display.close_display();
    display.release_objects();
  }

  text::Rasteriser rasteriser;
  Refusing refusing;
  MemoryDevice exclusive;
  MemoryDevice emulated;
  Told told;
  Frames frames;
  DirectDrawScreen exclusive_screen;
  DirectDrawScreen windowed_screen;
  ScreenChoice choice;
  Refusals refusal;
  display::ColourTables tables;
  display::Display display;
  bool opened_16 = false;
  bool opened_8 = false;
};

TEST(ScreenChoice, EachRefusedStepOfTheOpeningGoesOnOnTheMemoryDisplay) {
  struct Case {
    Call refused;
    bool mode_set;  // the exclusive device had changed the mode when the step was refused
  };
  for (const Case c : {Case{Call::direct_draw_create, false}, Case{Call::query_interface, false},
                       Case{Call::set_cooperative_level, false},
                       Case{Call::set_display_mode, false}, Case{Call::create_surface, true},
                       Case{Call::get_attached_surface, true}, Case{Call::create_palette, true},
                       Case{Call::set_palette, true}}) {
    SCOPED_TRACE(call_name(c.refused));
    auto rig = std::make_unique<Rig>(c.refused);
    rig->play();
    EXPECT_TRUE(rig->opened_16);
    EXPECT_TRUE(rig->opened_8);
    EXPECT_EQ(rig->refusal.count, 0) << "the show went on";
    EXPECT_TRUE(rig->choice.windowed());
    // The exclusive device let go of all it had made, and gave the desktop back.
    EXPECT_EQ(rig->exclusive.live_objects(), 0);
    EXPECT_EQ(rig->exclusive.mode_bits_per_pixel(), 0);
    if (c.mode_set) {
      EXPECT_GT(std::count(rig->refusing.calls.begin(), rig->refusing.calls.end(),
                           Call::restore_display_mode),
                0);
    }
    EXPECT_TRUE(mode_given_back_before_release(rig->refusing.calls, c.refused));
    // The show went on: at 8 bits with its palette, the frames shown.
    EXPECT_EQ(rig->emulated.mode_bits_per_pixel(), 8);
    ASSERT_NE(rig->emulated.attached_palette(), nullptr);
    EXPECT_EQ(*rig->emulated.attached_palette(), grey_ramp());
    ASSERT_FALSE(rig->frames.shown.empty());
    EXPECT_EQ(rig->frames.shown.back().bits_per_pixel, 8);
    EXPECT_EQ(rig->frames.shown.back().pixels[0], 7);
    EXPECT_EQ(rig->told.windows, std::vector<WindowHandle>{window});
    rig->end();
    EXPECT_EQ(rig->emulated.live_objects(), 0);
    EXPECT_EQ(rig->exclusive.live_objects(), 0);
  }
}

TEST(ScreenChoice, AGrantedExclusiveModeIsTheOnlyDeviceUsed) {
  Rig rig(nothing);
  rig.play();
  EXPECT_FALSE(rig.choice.windowed());
  EXPECT_EQ(rig.exclusive.mode_bits_per_pixel(), 8);
  EXPECT_EQ(rig.emulated.live_objects(), 0);
  EXPECT_TRUE(rig.frames.shown.empty());
  EXPECT_TRUE(rig.told.windows.empty());
  rig.end();
  EXPECT_EQ(rig.exclusive.live_objects(), 0);
}

TEST(ScreenChoice, AGrantedExclusiveModeSeesTheShowsCallsInTheirOrder) {
  // The same scenes straight on the device, and through the way out that was not needed.
  Refusing direct_calls(nothing);
  text::Rasteriser rasteriser;
  MemoryDevice direct(rasteriser, direct_calls);
  display::ColourTables tables;
  DirectDrawScreen screen(direct, direct);
  display::Display straight(screen, tables);
  Refusals refusal;
  static_cast<void>(straight.open_display(window, refusal));
  static_cast<void>(straight.reopen(window, 8, refusal));
  straight.attach_palette(grey_ramp());
  straight.present_frame();
  straight.close_display();
  straight.release_objects();

  Rig rig(nothing);
  static_cast<void>(rig.display.open_display(window, rig.refusal));
  static_cast<void>(rig.display.reopen(window, 8, rig.refusal));
  rig.display.attach_palette(grey_ramp());
  rig.display.present_frame();
  rig.end();
  ASSERT_FALSE(direct_calls.calls.empty());
  EXPECT_EQ(rig.refusing.calls, direct_calls.calls);
}

TEST(ScreenChoice, LeavingTheExclusiveModeGoesOnAtTheSameDepthWithThePalette) {
  Rig rig(nothing);
  rig.play();
  ASSERT_FALSE(rig.choice.windowed());
  ASSERT_TRUE(rig.choice.leave_exclusive());
  EXPECT_EQ(rig.exclusive.live_objects(), 0);
  EXPECT_EQ(rig.exclusive.mode_bits_per_pixel(), 0);
  EXPECT_TRUE(mode_given_back_before_release(rig.refusing.calls, nothing));
  EXPECT_EQ(rig.told.windows, std::vector<WindowHandle>{window});
  EXPECT_EQ(rig.emulated.mode_bits_per_pixel(), 8);
  ASSERT_NE(rig.emulated.attached_palette(), nullptr);
  EXPECT_EQ(*rig.emulated.attached_palette(), grey_ramp());
  rig.frame();
  ASSERT_EQ(rig.frames.shown.size(), 1u);
  EXPECT_EQ(rig.frames.shown[0].pixels[0], 7);
  rig.end();
  EXPECT_EQ(rig.emulated.live_objects(), 0);
}

TEST(ScreenChoice, AWindowAskedForNeverTouchesTheExclusiveDevice) {
  Rig rig(nothing, true);
  rig.play();
  rig.end();
  EXPECT_TRUE(rig.refusing.calls.empty());
  EXPECT_EQ(rig.frames.shown.size(), 2u);
  EXPECT_EQ(rig.told.windows, std::vector<WindowHandle>{window});
}

}  // namespace
}  // namespace backends::win32

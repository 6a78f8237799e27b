// The way out of a refused exclusive mode, driven through the show's own display layer with
// two memory displays: one standing for the exclusive device, refusing one call, and the one
// the show falls back to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "backends/direct_draw/direct_draw_screen.h"
#include "backends/emulated/calls.h"
#include "backends/emulated/emulated_display.h"
#include "backends/text/rasteriser.h"
#include "backends/win32/fallback_display.h"
#include "display/colour_tables.h"
#include "display/display.h"

namespace backends::win32 {
namespace {

// Refuses one call, every time, and keeps the calls made.
class Refusing final : public CallHooks {
 public:
  explicit Refusing(Call refused) : refused_(refused) {}
  // Depends on the kind of call alone, so a later attempt at the same call on this device is
  // refused again.
  bool fails(Call call) override { return call == refused_; }
  void record(Call call, std::uint64_t) override { calls.push_back(call); }
  std::vector<Call> calls;

 private:
  Call refused_;
};

// Notes each window the fallback reports. The two context calls go straight on to the memory
// display they are given, so the text is drawn there with nothing added.
class Told final : public FallbackEvents {
 public:
  void emulated_for(WindowHandle window) override { windows.push_back(window); }
  Result get_dc(DisplayDevice& emulated, Surface surface, DeviceContext& context) override {
    return emulated.get_dc(surface, context);
  }
  Result release_dc(DisplayDevice& emulated, Surface surface, DeviceContext context) override {
    return emulated.release_dc(surface, context);
  }
  std::vector<WindowHandle> windows;
};

// Counts how often the show is told that its display failed. It must stay 0 where the fallback
// takes over, since the show should not notice.
class Refusals final : public platform::OpeningRefusal {
 public:
  void on_display_failure() override { ++count; }
  int count = 0;
};

// Keeps the frames in the order they were presented, so the last one is what the show left on the
// screen.
class Frames final : public emulated::PresentSink {
 public:
  void present(const emulated::FrameView& frame) override { shown.push_back(frame); }
  std::vector<emulated::FrameView> shown;
};

// The exclusive device's objects under handles of their own, as the system's are pointers:
// a handle that reached the wrong device would name nothing there.
class OwnHandles final : public DisplayDevice {
 public:
  explicit OwnHandles(DisplayDevice& device) : device_(device) {}
  Result direct_draw_create(DirectDrawFirst& first) override {
    // The handle goes to out by reference, so out sees the value the device has just written
    // whichever argument is evaluated first.
    return out(device_.direct_draw_create(first), first);
  }
  Result query_interface(DirectDrawFirst first, DirectDraw& device) override {
    // Handles coming from the show are translated back before the call and the new one is shifted
    // after it. The other calls that make an object do the same.
    return out(device_.query_interface(in(first), device), device);
  }
  void release(DirectDrawFirst first) override { device_.release(in(first)); }
  Result set_cooperative_level(DirectDraw device, WindowHandle window,
                               std::uint32_t flags) override {
    return device_.set_cooperative_level(in(device), window, flags);
  }
  Result set_display_mode(DirectDraw device, int width, int height, int bits, int rate,
                          std::uint32_t flags) override {
    return device_.set_display_mode(in(device), width, height, bits, rate, flags);
  }
  Result wait_for_vertical_blank(DirectDraw device, std::uint32_t flags) override {
    return device_.wait_for_vertical_blank(in(device), flags);
  }
  Result create_surface(DirectDraw device, const SurfaceDescription& description,
                        Surface& surface) override {
    return out(device_.create_surface(in(device), description, surface), surface);
  }
  Result create_palette(DirectDraw device, std::uint32_t flags, const PaletteEntries& entries,
                        Palette& palette) override {
    return out(device_.create_palette(in(device), flags, entries, palette), palette);
  }
  Result restore_display_mode(DirectDraw device) override {
    return device_.restore_display_mode(in(device));
  }
  void release(DirectDraw device) override { device_.release(in(device)); }
  Result get_attached_surface(Surface surface, std::uint32_t caps, Surface& attached) override {
    return out(device_.get_attached_surface(in(surface), caps, attached), attached);
  }
  Result get_pixel_format(Surface surface, PixelFormat& format) override {
    return device_.get_pixel_format(in(surface), format);
  }
  Result set_palette(Surface surface, Palette palette) override {
    return device_.set_palette(in(surface), in(palette));
  }
  Result flip(Surface surface, std::uint32_t flags) override {
    return device_.flip(in(surface), flags);
  }
  Result lock(Surface surface, std::uint32_t flags, LockedSurface& locked) override {
    return device_.lock(in(surface), flags, locked);
  }
  Result unlock(Surface surface) override { return device_.unlock(in(surface)); }
  Result blt_colour_fill(Surface surface, std::uint32_t value, std::uint32_t flags) override {
    return device_.blt_colour_fill(in(surface), value, flags);
  }
  Result get_dc(Surface surface, DeviceContext& context) override {
    // Device contexts are passed unshifted in both directions; only the DirectDraw objects get
    // handles of their own.
    return device_.get_dc(in(surface), context);
  }
  Result release_dc(Surface surface, DeviceContext context) override {
    return device_.release_dc(in(surface), context);
  }
  void release(Surface surface) override { device_.release(in(surface)); }
  void release(Palette palette) override { device_.release(in(palette)); }

 private:
  // An inner handle 1 is seen outside as 0x10001 and comes back as 1. The value must be larger
  // than the inner device's handles, or the two ranges would overlap.
  static constexpr std::uintptr_t offset = 0x10000;
  template <typename Handle>
  static Handle in(Handle handle) {
    const auto value = static_cast<std::uintptr_t>(handle);
    // A value below the offset was never given out here and becomes 0 instead of wrapping round to
    // a huge number. The null palette, 0, therefore stays null.
    return static_cast<Handle>(value >= offset ? value - offset : 0);
  }
  template <typename Handle>
  static Result out(Result result, Handle& handle) {
    // Shifts only a handle that was really made; after a refusal the caller's value is left as the
    // device left it.
    if (result == ok) handle = static_cast<Handle>(static_cast<std::uintptr_t>(handle) + offset);
    return result;
  }
  DisplayDevice& device_;
};

// An arbitrary value, used only to check that the same window reaches the fallback's events.
constexpr auto window = static_cast<WindowHandle>(0x1234);
// Matches none of the calls made, so a device built with it grants everything.
constexpr Call nothing = Call::count_;

// The desktop's mode is given back on the device before the device itself goes: once the
// device is released there is no asking for the mode any more. A refused call is recorded
// too, but changed nothing.
bool mode_given_back_before_release(const std::vector<Call>& calls, Call refused) {
  // Follows the mode through the log. Set, restore, release passes; set, release fails at the
  // release. A set that was refused does not count, so no restore is asked for after it.
  bool mode_set = false;
  for (const Call call : calls) {
    if (call == Call::set_display_mode && refused != Call::set_display_mode) mode_set = true;
    if (call == Call::restore_display_mode) mode_set = false;
    if (call == Call::release_direct_draw && mode_set) return false;
  }
  return true;
}

// Entry i has the level i in all three colours, so no two entries are alike and a palette that
// lost or moved entries would not compare equal.
PaletteEntries grey_ramp() {
  PaletteEntries entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    entries[i] = PaletteEntry{level, level, level, 0};
  }
  return entries;
}

// The whole show on two memory displays. The show's calls go from display through screen to
// fallback, which sends them to the exclusive display, by way of own_handles, or to the emulated
// one. The members are built in the order they are declared and hold references to earlier ones,
// so that order must be kept.
struct Rig {
  explicit Rig(Call refused, bool start_emulated = false)
      : refusing(refused),
        exclusive(rasteriser, refusing),
        own_handles(exclusive),
        emulated(rasteriser),
        fallback(own_handles, emulated, told, start_emulated),
        screen(fallback, emulated),
        display(screen, tables) {
    // Only the fallback's display gets the sink, so the frames collected are those shown after the
    // exclusive device was left.
    emulated.set_present_sink(&frames);
  }
  // What the show does in its three scenes: open at 16 bits, draw and show a frame, open
  // again at 8 bits with the palette, draw and show, and let go of everything at the end.
  void play() {
    // The results are kept and not checked here, and the scenes go on after a failure, so that
    // each test can decide what to expect.
    opened_16 = display.open_display(window, refusal);
    frame();
    opened_8 = display.reopen(window, 8, refusal);
    display.attach_palette(grey_ramp());
    frame();
  }
  // Writes the value 7 in the top left corner, which at 8 bits is the first byte of the frame the
  // tests look at. Unlocking and ending the text happen only if the matching start was granted.
  void frame() {
    if (display.lock_frame_buffer()) {
      display.put_pixel(0, 0, 7);
      display.unlock_frame_buffer();
    }
    if (screen.begin_text()) screen.end_text();
    display.present_frame();
  }
  void end() {
    display.close_display();
    display.release_objects();
  }

  text::Rasteriser rasteriser;
  Refusing refusing;
  emulated::EmulatedDisplay exclusive;
  OwnHandles own_handles;
  emulated::EmulatedDisplay emulated;
  Told told;
  Frames frames;
  FallbackDisplay fallback;
  DirectDrawScreen screen;
  Refusals refusal;
  display::ColourTables tables;
  display::Display display;
  bool opened_16 = false;
  bool opened_8 = false;
};

TEST(FallbackDisplay, EachRefusedStepOfTheOpeningGoesOnOnTheMemoryDisplay) {
  struct Case {
    Call refused;
    // True from create_surface on, as the mode comes before the surfaces. For set_display_mode
    // itself it is false: the refused call changed nothing, so there is nothing to give back.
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
    EXPECT_TRUE(rig->fallback.emulated());
    // The exclusive device let go of all it had made, and gave the desktop back.
    EXPECT_EQ(rig->exclusive.live_objects(), 0);
    // 0 means that no mode is set any more.
    EXPECT_EQ(rig->exclusive.mode_bits_per_pixel(), 0);
    // Compares whether a restore was asked for at all with whether one was due. With
    // create_surface refused there must be at least one; with query_interface refused there must
    // be none.
    EXPECT_EQ(std::count(rig->refusing.calls.begin(), rig->refusing.calls.end(),
                         Call::restore_display_mode) > 0,
              c.mode_set);
    EXPECT_TRUE(mode_given_back_before_release(rig->refusing.calls, c.refused));
    // The show went on: at 8 bits with its palette, the frames shown.
    EXPECT_EQ(rig->emulated.mode_bits_per_pixel(), 8);
    // Stops the test before the next line reads through a null pointer.
    ASSERT_NE(rig->emulated.attached_palette(), nullptr);
    EXPECT_EQ(*rig->emulated.attached_palette(), grey_ramp());
    ASSERT_FALSE(rig->frames.shown.empty());
    EXPECT_EQ(rig->frames.shown.back().bits_per_pixel, 8);
    EXPECT_EQ(rig->frames.shown.back().pixels[0], 7);
    // Exactly one entry: the show opens twice, at 16 and at 8 bits, but the move to the memory
    // display is reported once.
    EXPECT_EQ(rig->told.windows, std::vector<WindowHandle>{window});
    rig->end();
    EXPECT_EQ(rig->emulated.live_objects(), 0);
    EXPECT_EQ(rig->exclusive.live_objects(), 0);
  }
}

// With nothing refused, the second display must stay without objects, frames or a reported window,
// while the exclusive one ends at the 8 bits of the second opening.
TEST(FallbackDisplay, AGrantedExclusiveModeIsTheOnlyDeviceUsed) {
  Rig rig(nothing);
  rig.play();
  EXPECT_FALSE(rig.fallback.emulated());
  EXPECT_EQ(rig.exclusive.mode_bits_per_pixel(), 8);
  EXPECT_EQ(rig.emulated.live_objects(), 0);
  EXPECT_TRUE(rig.frames.shown.empty());
  EXPECT_TRUE(rig.told.windows.empty());
  rig.end();
  EXPECT_EQ(rig.exclusive.live_objects(), 0);
}

TEST(FallbackDisplay, AGrantedExclusiveModeSeesTheShowsCallsInTheirOrder) {
  // The same scenes straight on the device, and through the way out that was not needed.
  Refusing direct_calls(nothing);
  text::Rasteriser rasteriser;
  emulated::EmulatedDisplay direct(rasteriser, direct_calls);
  display::ColourTables tables;
  DirectDrawScreen screen(direct, direct);
  display::Display straight(screen, tables);
  Refusals refusal;
  // The calls from here to the release must match those made on the rig below, step for step, or
  // the two logs would differ for a reason of the test's own.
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
  // Two empty logs would also be equal and prove nothing.
  ASSERT_FALSE(direct_calls.calls.empty());
  // Equal logs mean that the fallback adds, drops and reorders no call while the exclusive device
  // is granted.
  EXPECT_EQ(rig.refusing.calls, direct_calls.calls);
}

// Leaves the exclusive device in the middle of the show, without a refusal. The show neither opens
// again nor attaches its palette again, so the mode, the surfaces and the palette checked below
// must have been made anew by the fallback.
TEST(FallbackDisplay, LeavingTheExclusiveModeKeepsTheShowsObjects) {
  Rig rig(nothing);
  rig.play();
  ASSERT_FALSE(rig.fallback.emulated());
  ASSERT_TRUE(rig.fallback.leave_exclusive());
  EXPECT_EQ(rig.exclusive.live_objects(), 0);
  EXPECT_EQ(rig.exclusive.mode_bits_per_pixel(), 0);
  EXPECT_TRUE(mode_given_back_before_release(rig.refusing.calls, nothing));
  EXPECT_EQ(rig.told.windows, std::vector<WindowHandle>{window});
  // The handles the show holds now name the memory display's objects.
  EXPECT_EQ(rig.emulated.mode_bits_per_pixel(), 8);
  ASSERT_NE(rig.emulated.attached_palette(), nullptr);
  EXPECT_EQ(*rig.emulated.attached_palette(), grey_ramp());
  rig.frame();
  // The two frames played before leaving went to the exclusive display, which has no sink, so only
  // the one drawn afterwards is collected.
  ASSERT_EQ(rig.frames.shown.size(), 1u);
  EXPECT_EQ(rig.frames.shown[0].pixels[0], 7);
  rig.end();
  EXPECT_EQ(rig.emulated.live_objects(), 0);
}

TEST(FallbackDisplay, AWindowAskedForNeverTouchesTheExclusiveDevice) {
  // The second argument starts the fallback on the memory display at once.
  Rig rig(nothing, true);
  rig.play();
  rig.end();
  // Checked after the end, so the closing and the releases must not reach the exclusive device
  // either.
  EXPECT_TRUE(rig.refusing.calls.empty());
  // One frame from the 16-bit scene and one from the 8-bit scene.
  EXPECT_EQ(rig.frames.shown.size(), 2u);
  EXPECT_EQ(rig.told.windows, std::vector<WindowHandle>{window});
}

}  // namespace
}  // namespace backends::win32

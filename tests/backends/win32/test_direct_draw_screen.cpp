// The screen as a DirectDraw flip chain against a recording device: the opening's order of
// calls, what each refused step lets go and when the show is told, the closing, the palette
// and the text on a device context. Plain C++: run here and under Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "backends/win32/direct_draw/direct_draw_screen.h"
#include "backends/emulated/calls.h"
#include "platform/display_mode.h"

namespace backends {
namespace {

using Record = std::vector<std::pair<Call, std::uint64_t>>;

// Records every call with its argument, refuses one kind of call, and counts the objects
// it has handed out and not had back.
class RecordingDevice final : public DisplayDevice, public TextDrawing {
 public:
  Call refused = Call::count_;
  Record calls;
  int live_objects = 0;

  Result direct_draw_create(DirectDrawFirst& first) override {
    return made(Call::direct_draw_create, 0, first, DirectDrawFirst{1});
  }
  Result query_interface(DirectDrawFirst, DirectDraw& device) override {
    return made(Call::query_interface, 0, device, DirectDraw{2});
  }
  void release(DirectDrawFirst) override { released(Call::release_first, 0); }
  Result set_cooperative_level(DirectDraw, WindowHandle, std::uint32_t flags) override {
    return step(Call::set_cooperative_level, flags);
  }
  Result set_display_mode(DirectDraw, int, int, int bits_per_pixel, int, std::uint32_t) override {
    return step(Call::set_display_mode, static_cast<std::uint64_t>(bits_per_pixel));
  }
  Result wait_for_vertical_blank(DirectDraw, std::uint32_t flags) override {
    return step(Call::wait_for_vertical_blank, flags);
  }
  Result create_surface(DirectDraw, const SurfaceDescription& description,
                        Surface& surface) override {
    return made(Call::create_surface, description.back_buffer_count, surface, primary);
  }
  Result create_palette(DirectDraw, std::uint32_t flags, const PaletteEntries&,
                        Palette& palette) override {
    return made(Call::create_palette, flags, palette, Palette{5});
  }
  Result restore_display_mode(DirectDraw) override { return step(Call::restore_display_mode, 0); }
  void release(DirectDraw) override { released(Call::release_direct_draw, 0); }
  Result get_attached_surface(Surface, std::uint32_t caps, Surface& attached) override {
    return made(Call::get_attached_surface, caps, attached, back);
  }
  Result get_pixel_format(Surface, PixelFormat& format) override {
    if (step(Call::get_pixel_format, format.size) != ok) return failed;
    format = rgb565_format();
    return ok;
  }
  Result set_palette(Surface, Palette palette) override {
    return step(Call::set_palette, static_cast<std::uint64_t>(palette));
  }
  Result flip(Surface surface, std::uint32_t) override {
    return step(Call::flip, static_cast<std::uint64_t>(surface));
  }
  Result lock(Surface surface, std::uint32_t, LockedSurface& locked) override {
    if (step(Call::lock, static_cast<std::uint64_t>(surface)) != ok) return failed;
    locked = LockedSurface{pixels.data(), 704};
    return ok;
  }
  Result unlock(Surface surface) override {
    return step(Call::unlock, static_cast<std::uint64_t>(surface));
  }
  Result blt_colour_fill(Surface, std::uint32_t value, std::uint32_t) override {
    return step(Call::blt_colour_fill, value);
  }
  Result get_dc(Surface surface, DeviceContext& context) override {
    if (step(Call::get_dc, static_cast<std::uint64_t>(surface)) != ok) return failed;
    context = DeviceContext{0x100};
    return ok;
  }
  Result release_dc(Surface surface, DeviceContext) override {
    return step(Call::release_dc, static_cast<std::uint64_t>(surface));
  }
  void release(Surface surface) override {
    released(Call::release_surface, static_cast<std::uint64_t>(surface));
  }
  void release(Palette) override { released(Call::release_palette, 0); }

  int set_bk_mode(DeviceContext, int mode) override {
    step(Call::set_bk_mode, static_cast<std::uint64_t>(mode));
    return bk_opaque;
  }
  ColourRef set_text_colour(DeviceContext, ColourRef colour) override {
    step(Call::set_text_colour, colour);
    return 0;
  }
  int draw_text(DeviceContext, const char*, int, Rect&, std::uint32_t format) override {
    return step(Call::draw_text, format) == ok ? 16 : 0;
  }

  static constexpr Surface primary{3};
  static constexpr Surface back{4};

 private:
  Result step(Call call, std::uint64_t argument) {
    calls.emplace_back(call, argument);
    return call == refused ? failed : ok;
  }
  template <typename Handle>
  Result made(Call call, std::uint64_t argument, Handle& handle, Handle value) {
    if (step(call, argument) != ok) return failed;
    handle = value;
    ++live_objects;
    return ok;
  }
  void released(Call call, std::uint64_t argument) {
    calls.emplace_back(call, argument);
    --live_objects;
  }

  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(704 * 200);
};

// Tells how many calls the device had seen when the show was told to end.
struct Refusal final : platform::OpeningRefusal {
  explicit Refusal(const RecordingDevice& device) : device(device) {}
  void on_display_failure() override { told_after.push_back(device.calls.size()); }
  const RecordingDevice& device;
  std::vector<std::size_t> told_after;
};

constexpr auto window = static_cast<WindowHandle>(1);

const Record opening_at_16 = {
    {Call::direct_draw_create, 0},
    {Call::query_interface, 0},
    {Call::set_cooperative_level, ddscl_fullscreen | ddscl_exclusive | ddscl_allowmodex},
    {Call::set_display_mode, 16},
    {Call::wait_for_vertical_blank, ddwaitvb_blockbegin},
    {Call::create_surface, 2},
    {Call::get_attached_surface, ddscaps_backbuffer},
    {Call::get_pixel_format, 32},
    {Call::release_first, 0}};

TEST(DirectDrawScreen, OpensInTheDevicesOrderAndReadsTheLayoutLast) {
  RecordingDevice device;
  DirectDrawScreen screen(device, device);
  Refusal refusal(device);
  PixelFormat format;
  ASSERT_TRUE(screen.open_display(window, 16, &format, refusal));
  EXPECT_EQ(device.calls, opening_at_16);
  EXPECT_TRUE(refusal.told_after.empty());
  EXPECT_EQ(format.green_mask, 0x07E0u);
  EXPECT_EQ(device.live_objects, 3) << "the device, the primary and the back buffer";
}

// Each refused step: nothing after it but the first interface's release, the show told
// before that release, and nothing left once the program's end releases the objects.
TEST(DirectDrawScreen, ARefusedStepStopsTheOpeningTellsTheShowAndLeaksNothing) {
  for (std::size_t step = 0; step + 1 < opening_at_16.size(); ++step) {
    const Call refused = opening_at_16[step].first;
    SCOPED_TRACE(call_name(refused));
    RecordingDevice device;
    device.refused = refused;
    DirectDrawScreen screen(device, device);
    Refusal refusal(device);
    PixelFormat format;
    EXPECT_FALSE(screen.open_display(window, 16, &format, refusal));
    Record expected(opening_at_16.begin(), opening_at_16.begin() + static_cast<long>(step) + 1);
    ASSERT_EQ(refusal.told_after, std::vector<std::size_t>{expected.size()});
    if (refused != Call::direct_draw_create) expected.emplace_back(Call::release_first, 0);
    EXPECT_EQ(device.calls, expected);
    screen.release_objects();
    EXPECT_EQ(device.live_objects, 0);
  }
}

TEST(DirectDrawScreen, ClosingGivesTheModeBackThenReleasesInOrder) {
  RecordingDevice device;
  DirectDrawScreen screen(device, device);
  Refusal refusal(device);
  ASSERT_TRUE(screen.open_display(window, 8, nullptr, refusal));
  EXPECT_TRUE(screen.attach_palette(PaletteEntries{}));
  device.calls.clear();
  screen.close_display();
  const Record expected = {{Call::restore_display_mode, 0},
                           {Call::release_surface, 4},
                           {Call::release_surface, 3},
                           {Call::release_palette, 0},
                           {Call::set_cooperative_level, ddscl_normal},
                           {Call::release_direct_draw, 0}};
  EXPECT_EQ(device.calls, expected);
  EXPECT_EQ(device.live_objects, 0);
  device.calls.clear();
  screen.present_frame();
  screen.release_objects();
  EXPECT_TRUE(device.calls.empty()) << "nothing is left to present or release";
}

TEST(DirectDrawScreen, ARefusedPaletteLeavesThePrimaryWithout) {
  RecordingDevice device;
  device.refused = Call::create_palette;
  DirectDrawScreen screen(device, device);
  Refusal refusal(device);
  ASSERT_TRUE(screen.open_display(window, 8, nullptr, refusal));
  device.calls.clear();
  EXPECT_FALSE(screen.attach_palette(PaletteEntries{}));
  const Record expected = {{Call::create_palette, ddpcaps_8bit}, {Call::set_palette, 0}};
  EXPECT_EQ(device.calls, expected);
}

TEST(DirectDrawScreen, FramesAndTextGoToTheBackBufferAndTheFlipToThePrimary) {
  RecordingDevice device;
  DirectDrawScreen screen(device, device);
  Refusal refusal(device);
  ASSERT_TRUE(screen.open_display(window, 16, nullptr, refusal));
  device.calls.clear();
  FrameBuffer frame;
  ASSERT_TRUE(screen.lock_frame_buffer(frame));
  EXPECT_EQ(frame.pitch, 704);
  screen.unlock_frame_buffer();
  screen.fill_frame(7);
  ASSERT_TRUE(screen.begin_text());
  screen.draw_text("x", Rect{}, 0xFFFFFF, TextAlignment::centre);
  screen.end_text();
  screen.present_frame();
  const Record expected = {{Call::lock, 4},          {Call::unlock, 4},
                           {Call::blt_colour_fill, 7}, {Call::get_dc, 4},
                           {Call::set_bk_mode, bk_transparent},
                           {Call::set_text_colour, 0xFFFFFF},
                           {Call::draw_text, dt_center}, {Call::release_dc, 4},
                           {Call::flip, 3}};
  EXPECT_EQ(device.calls, expected);

  for (Call refused : {Call::lock, Call::get_dc}) {
    device.refused = refused;
    EXPECT_FALSE(refused == Call::lock ? screen.lock_frame_buffer(frame) : screen.begin_text())
        << call_name(refused);
  }
}

}  // namespace
}  // namespace backends

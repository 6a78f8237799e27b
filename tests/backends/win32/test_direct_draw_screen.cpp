// The screen as a DirectDraw flip chain against a recording device: the opening's order of
// calls, what each refused step lets go and when the show is told, the closing, the palette
// and the text on a device context. Plain C++: run here and under Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "backends/win32/direct_draw/direct_draw_screen.h"
#include "tests/backends/win32/recording_device.h"

namespace backends::win32 {
namespace {

using fakes::Record;
using fakes::RecordingDevice;
using Call = fakes::DirectDrawCall;

// Tells how many calls the device had seen when the show was told to end.
struct Refusal final : platform::OpeningRefusal {
  // Keeps a reference to the device, so the device must outlive it. The number of calls is read at
  // the moment of telling, which places the telling between two calls of the log.
  explicit Refusal(const RecordingDevice& device) : device(device) {}
  void on_display_failure() override { told_after.push_back(device.calls.size()); }
  const RecordingDevice& device;
  std::vector<std::size_t> told_after;
};

// The calls of a granted 16-bit opening, each with the argument the recording device logs for it:
// flags, bits per pixel, the number of back buffers, or the size of the format structure. The
// refusal test cuts its expected logs from this list, so a change of order here changes both
// tests.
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
  platform::PixelFormat format;
  ASSERT_TRUE(screen.open_display(16, &format, refusal));
  EXPECT_EQ(device.calls, opening_at_16);
  EXPECT_TRUE(refusal.told_after.empty());
  EXPECT_EQ(format.green_mask, 0x07E0u);
  // Five objects are counted in all but the first interface has already been released: 1 + 1 - 1
  // for the device, then the primary and the back buffer make 3.
  EXPECT_EQ(device.live_objects, 3) << "the device, the primary and the back buffer";
}

// Each refused step: nothing after it but the first interface's release, the show told
// before that release, and nothing left once the program's end releases the objects.
TEST(DirectDrawScreen, ARefusedStepStopsTheOpeningTellsTheShowAndLeaksNothing) {
  // Stops before the last entry, the release of the first interface, because a release cannot be
  // refused.
  for (std::size_t step = 0; step + 1 < opening_at_16.size(); ++step) {
    const Call refused = opening_at_16[step].first;
    SCOPED_TRACE(fakes::name_of(refused));
    RecordingDevice device;
    device.refused = refused;
    DirectDrawScreen screen(device, device);
    Refusal refusal(device);
    platform::PixelFormat format;
    EXPECT_FALSE(screen.open_display(16, &format, refusal));
    // The refused call is itself in the log, hence the 1 added. With set_display_mode refused,
    // step is 3, four calls are expected, and the show must be told after exactly 4.
    Record expected(opening_at_16.begin(), opening_at_16.begin() + static_cast<long>(step) + 1);
    ASSERT_EQ(refusal.told_after, std::vector<std::size_t>{expected.size()});
    // When the very first call is refused there is no interface to release, so the log ends there.
    if (refused != Call::direct_draw_create) expected.emplace_back(Call::release_first, 0);
    EXPECT_EQ(device.calls, expected);
    // What was made before the refusal is still held here. With get_attached_surface refused that
    // is the device and the primary, two objects, which this call must let go.
    screen.release_objects();
    EXPECT_EQ(device.live_objects, 0);
  }
}

TEST(DirectDrawScreen, ClosingGivesTheModeBackThenReleasesInOrder) {
  RecordingDevice device;
  DirectDrawScreen screen(device, device);
  Refusal refusal(device);
  ASSERT_TRUE(screen.open_display(8, nullptr, refusal));
  EXPECT_TRUE(screen.attach_palette(platform::PaletteEntries{}));
  // Drops the opening and the palette from the log, so that only the closing is compared.
  device.calls.clear();
  screen.close_display();
  // The back buffer, 4, goes before the primary, 3, and the device goes last because the mode and
  // the cooperative level are still set through it.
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
  ASSERT_TRUE(screen.open_display(8, nullptr, refusal));
  device.calls.clear();
  EXPECT_FALSE(screen.attach_palette(platform::PaletteEntries{}));
  // The primary is still given a palette after the refusal, the null one, logged as 0.
  const Record expected = {{Call::create_palette, ddpcaps_8bit}, {Call::set_palette, 0}};
  EXPECT_EQ(device.calls, expected);
}

TEST(DirectDrawScreen, FramesAndTextGoToTheBackBufferAndTheFlipToThePrimary) {
  RecordingDevice device;
  DirectDrawScreen screen(device, device);
  Refusal refusal(device);
  ASSERT_TRUE(screen.open_display(16, nullptr, refusal));
  device.calls.clear();
  platform::FrameBuffer frame;
  ASSERT_TRUE(screen.lock_frame_buffer(frame));
  // The rows are 704 bytes apart, not 640: the screen must pass on the device's pitch and not work
  // it out from the width.
  EXPECT_EQ(frame.pitch, 704);
  screen.unlock_frame_buffer();
  screen.fill_frame(7);
  ASSERT_TRUE(screen.begin_text());
  screen.draw_text("x", platform::Rect{}, 0xFFFFFF, platform::TextAlignment::centre);
  screen.end_text();
  screen.present_frame();
  // Locking, filling and text name surface 4, the back buffer; only the flip names 3, the primary.
  // The device context is got and released around the drawing.
  const Record expected = {{Call::lock, 4},          {Call::unlock, 4},
                           {Call::blt_colour_fill, 7}, {Call::get_dc, 4},
                           {Call::set_bk_mode, bk_transparent},
                           {Call::set_text_colour, 0xFFFFFF},
                           {Call::draw_text, dt_center}, {Call::release_dc, 4},
                           {Call::flip, 3}};
  EXPECT_EQ(device.calls, expected);

  // A refusal must reach the caller as false. The second round replaces the refused kind, so
  // locking would be granted again by then.
  for (Call refused : {Call::lock, Call::get_dc}) {
    device.refused = refused;
    EXPECT_FALSE(refused == Call::lock ? screen.lock_frame_buffer(frame) : screen.begin_text())
        << fakes::name_of(refused);
  }
}

}  // namespace
}  // namespace backends::win32

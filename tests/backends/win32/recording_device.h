/*
 * Answers the screen's display and text calls from fixed handles and one pixel buffer, so a test
 * can run an opening or closing without a real display. The calls pass through step, made or
 * released, which append the call and one telling argument to the shared log before anything else
 * happens, so a refused call is in the log too. made also counts a new object and released takes
 * one off the count. A test sets the refused kind, drives the screen, then compares the log, the
 * object count and the mode.
 */
#pragma once
// A DirectDraw device that records every call with its argument, refuses one kind of call,
// counts the objects it has handed out and not had back, and knows the mode it has set.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "backends/win32/direct_draw/direct_draw.h"
#include "platform/display_mode.h"

namespace backends::win32::fakes {

// The order is tied to the table in name_of, which is indexed by these values. none has to stay
// last, since its value plus one is the expected number of names.
enum class DirectDrawCall : std::uint8_t {
  direct_draw_create, query_interface, release_first, set_cooperative_level, set_display_mode,
  wait_for_vertical_blank, create_surface, create_palette, restore_display_mode,
  release_direct_draw, get_attached_surface, get_pixel_format, set_palette, flip, lock, unlock,
  blt_colour_fill, get_dc, release_dc, release_surface, release_palette, set_bk_mode,
  set_text_colour, draw_text,
  none  // refuses nothing
};

inline const char* name_of(DirectDrawCall call) {
  static constexpr const char* names[] = {
      "direct_draw_create", "query_interface", "release_first", "set_cooperative_level",
      "set_display_mode", "wait_for_vertical_blank", "create_surface", "create_palette",
      "restore_display_mode", "release_direct_draw", "get_attached_surface", "get_pixel_format",
      "set_palette", "flip", "lock", "unlock", "blt_colour_fill", "get_dc", "release_dc",
      "release_surface", "release_palette", "set_bk_mode", "set_text_colour", "draw_text",
      "none"};
  // Catches a call added to the enum without a name. It compares only the counts, so two names in
  // swapped places would still compile.
  static_assert(std::size(names) == static_cast<std::size_t>(DirectDrawCall::none) + 1);
  return names[static_cast<std::size_t>(call)];
}

using Record = std::vector<std::pair<DirectDrawCall, std::uint64_t>>;

class RecordingDevice final : public DisplayDevice, public TextDrawing {
 public:
  using C = DirectDrawCall;
  // Each kind of object has its own small nonzero value, 1 to 5, so a logged 3 or 4 tells which
  // surface was meant and 0 is left for no object.
  static constexpr Surface primary{3};
  static constexpr Surface back{4};
  static constexpr std::int32_t pitch = 704;  // rows padded beyond 320 * 2 bytes

  // Refuses this kind each time it is made, not just once. It may be changed between calls, and
  // releases ignore it.
  DirectDrawCall refused = C::none;
  Record calls;
  int live_objects = 0;
  int mode_bits = 0;  // the mode set and not given back, 0 for the desktop's

  platform::Result direct_draw_create(DirectDrawFirst& first) override {
    return made(C::direct_draw_create, 0, first, DirectDrawFirst{1});
  }
  platform::Result query_interface(DirectDrawFirst, DirectDraw& device) override {
    return made(C::query_interface, 0, device, DirectDraw{2});
  }
  void release(DirectDrawFirst) override { released(C::release_first, 0); }
  platform::Result set_cooperative_level(DirectDraw, std::uint32_t flags) override {
    return step(C::set_cooperative_level, flags);
  }
  platform::Result set_display_mode(DirectDraw, int, int, int bits_per_pixel, int,
                                    std::uint32_t) override {
    if (step(C::set_display_mode, static_cast<std::uint64_t>(bits_per_pixel)) != platform::ok)
      return platform::failed;
    // Reached only when the call was granted, so a refused change leaves the mode as it was.
    mode_bits = bits_per_pixel;
    return platform::ok;
  }
  platform::Result wait_for_vertical_blank(DirectDraw, std::uint32_t flags) override {
    return step(C::wait_for_vertical_blank, flags);
  }
  platform::Result create_surface(DirectDraw, const SurfaceDescription& description,
                                  Surface& surface) override {
    // Logs the number of back buffers asked for. The handle is the primary's whatever the
    // description says.
    return made(C::create_surface, description.back_buffer_count, surface, primary);
  }
  platform::Result create_palette(DirectDraw, std::uint32_t flags, const platform::PaletteEntries&,
                                  Palette& palette) override {
    return made(C::create_palette, flags, palette, Palette{5});
  }
  platform::Result restore_display_mode(DirectDraw) override {
    if (step(C::restore_display_mode, 0) != platform::ok) return platform::failed;
    mode_bits = 0;
    return platform::ok;
  }
  void release(DirectDraw) override { released(C::release_direct_draw, 0); }
  platform::Result get_attached_surface(Surface, std::uint32_t caps, Surface& attached) override {
    // The back buffer counts as an object of its own, so it needs its own release beside the
    // primary's before live_objects can return to 0.
    return made(C::get_attached_surface, caps, attached, back);
  }
  platform::Result get_pixel_format(Surface, SurfacePixelFormat& format) override {
    // Logging the size shows whether the caller filled it in before the call. Only the three masks
    // are written; the other fields stay as the caller left them.
    if (step(C::get_pixel_format, format.size) != platform::ok) return platform::failed;
    const platform::PixelFormat rgb565 = platform::rgb565_format();
    format.red_mask = rgb565.red_mask;
    format.green_mask = rgb565.green_mask;
    format.blue_mask = rgb565.blue_mask;
    return platform::ok;
  }
  platform::Result set_palette(Surface, Palette palette) override {
    // Logs the palette and not the surface, so taking the palette off shows as 0.
    return step(C::set_palette, static_cast<std::uint64_t>(palette));
  }
  platform::Result flip(Surface surface, std::uint32_t) override {
    return step(C::flip, static_cast<std::uint64_t>(surface));
  }
  platform::Result lock(Surface surface, std::uint32_t, LockedSurface& locked) override {
    if (step(C::lock, static_cast<std::uint64_t>(surface)) != platform::ok) return platform::failed;
    // Both surfaces share this one buffer, which lives as long as the device. The surface that was
    // locked can be told only from the log.
    locked = LockedSurface{pixels.data(), pitch};
    return platform::ok;
  }
  platform::Result unlock(Surface surface) override {
    return step(C::unlock, static_cast<std::uint64_t>(surface));
  }
  platform::Result blt_colour_fill(Surface, std::uint32_t value, std::uint32_t) override {
    return step(C::blt_colour_fill, value);
  }
  platform::Result get_dc(Surface surface, DeviceContext& context) override {
    if (step(C::get_dc, static_cast<std::uint64_t>(surface)) != platform::ok)
      return platform::failed;
    context = DeviceContext{0x100};
    return platform::ok;
  }
  platform::Result release_dc(Surface surface, DeviceContext) override {
    return step(C::release_dc, static_cast<std::uint64_t>(surface));
  }
  void release(Surface surface) override {
    released(C::release_surface, static_cast<std::uint64_t>(surface));
  }
  void release(Palette) override { released(C::release_palette, 0); }

  int set_bk_mode(DeviceContext, int mode) override {
    // The result of step is dropped, so refusing this kind changes nothing but is still logged.
    step(C::set_bk_mode, static_cast<std::uint64_t>(mode));
    return bk_opaque;
  }
  platform::ColourRef set_text_colour(DeviceContext, platform::ColourRef colour) override {
    step(C::set_text_colour, colour);
    return 0;
  }
  int draw_text(DeviceContext, const char*, int, platform::Rect&, std::uint32_t format) override {
    return step(C::draw_text, format) == platform::ok ? 16 : 0;
  }

 private:
  platform::Result step(DirectDrawCall call, std::uint64_t argument) {
    calls.emplace_back(call, argument);
    return call == refused ? platform::failed : platform::ok;
  }
  // Gives out a handle. On a refusal the caller's handle is left untouched and nothing is counted.
  template <typename Handle>
  platform::Result made(DirectDrawCall call, std::uint64_t argument, Handle& handle, Handle value) {
    if (step(call, argument) != platform::ok) return platform::failed;
    handle = value;
    ++live_objects;
    return platform::ok;
  }
  // A release has no result to refuse with, so it is logged and counted down even when its kind is
  // the refused one. Releasing an object twice makes the count too low.
  void released(DirectDrawCall call, std::uint64_t argument) {
    calls.emplace_back(call, argument);
    --live_objects;
  }

  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(static_cast<std::size_t>(pitch) * platform::screen_height);
};

}  // namespace backends::win32::fakes

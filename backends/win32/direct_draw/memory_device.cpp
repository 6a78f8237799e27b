/*
 * Plays a DirectDraw device in memory: handles are fixed numbers, surfaces are byte vectors, and a
 * few flags track what exists, what is locked and what is attached. Calls that return a Result go
 * through check first, so the hooks can make them fail before any state changes; after that, wrong
 * handles and calls out of order are refused. Drawing normally goes to chain position 1, and flip
 * moves that buffer to position 0 and hands it to the sink. live_objects_ counts what was handed
 * out and not yet released, so an orderly closing brings it back to 0.
 */
#include "backends/win32/direct_draw/memory_device.h"

#include <algorithm>
#include <cstring>

#include "platform/display_mode.h"

namespace backends::win32 {

namespace {

// The objects of the device; there is at most one of each at a time.
constexpr auto first_handle = static_cast<DirectDrawFirst>(1);
constexpr auto device_handle = static_cast<DirectDraw>(2);
constexpr auto primary_handle = static_cast<Surface>(3);
constexpr auto back_handle = static_cast<Surface>(4);
constexpr auto palette_handle = static_cast<Palette>(5);
// Contexts are 0x100 for the primary and 0x101 for the back buffer, apart from the object handles
// 1 to 5.
constexpr std::uintptr_t dc_base = 0x100;  // + chain position of the surface

constexpr std::uint32_t ddpf_paletteindexed8 = 0x0020;

// Gives a place in the chain, not a buffer: back_handle stays at 1 while flips change which buffer
// stands there. Other handles, Surface::none included, give -1, which callers refuse.
int position_of(Surface surface) {
  if (surface == primary_handle) return 0;
  if (surface == back_handle) return 1;
  return -1;
}

}  // namespace

// Only references to the rasteriser and the hooks are kept, so both must outlive the device.
MemoryDevice::MemoryDevice(const text::Rasteriser& rasteriser, CallHooks& hooks, int row_padding)
    : rasteriser_(rasteriser), hooks_(hooks), row_padding_(row_padding) {}

// The call is recorded before the hook decides, so a call made to fail still shows. Callers put
// check first in their conditions, so that a call with a wrong handle is recorded as well.
Result MemoryDevice::check(Call call, std::uint64_t argument) {
  hooks_.record(call, argument);
  return hooks_.fails(call) ? failed : ok;
}

// Wraps round the chain: with three buffers and front_ at 2, position 1 is (2 + 1) % 3 = 0. An
// empty chain would mean a division by zero, so callers test chain_exists_ first.
std::uint8_t* MemoryDevice::chain_buffer(int position) {
  const auto count = static_cast<int>(buffers_.size());
  return buffers_[static_cast<std::size_t>((front_ + position) % count)].pixels.data();
}

// The view points into the buffers and palette_ without copying, so it shows later drawing and
// must not be used after the chain is released.
memory::FrameView MemoryDevice::view_of(int position) const {
  const auto count = static_cast<int>(buffers_.size());
  memory::FrameView view;
  view.pixels = buffers_[static_cast<std::size_t>((front_ + position) % count)].pixels.data();
  view.pitch = pitch_;
  view.bits_per_pixel = mode_bpp_;
  view.palette = mode_bpp_ == 8 ? attached_palette() : nullptr;
  return view;
}

memory::FrameView MemoryDevice::front() const {
  if (!chain_exists_) return memory::FrameView{};
  return view_of(0);
}

const PaletteEntries* MemoryDevice::attached_palette() const {
  return palette_exists_ && palette_attached_ ? &palette_ : nullptr;
}

Result MemoryDevice::direct_draw_create(DirectDrawFirst& first) {
  if (check(Call::direct_draw_create, 0) != ok) return failed;
  first = first_handle;
  ++live_objects_;
  return ok;
}

Result MemoryDevice::query_interface(DirectDrawFirst first, DirectDraw& device) {
  if (check(Call::query_interface, 0) != ok || first != first_handle) return failed;
  device = device_handle;
  device_exists_ = true;
  // Counted apart from the first interface, so the count stands at 2 until that one is released.
  ++live_objects_;
  return ok;
}

void MemoryDevice::release(DirectDrawFirst first) {
  hooks_.record(Call::release_first, 0);
  if (first == first_handle) --live_objects_;
}

Result MemoryDevice::set_cooperative_level(DirectDraw device, WindowHandle, std::uint32_t flags) {
  if (check(Call::set_cooperative_level, flags) != ok || device != device_handle || !device_exists_)
    return failed;
  // A level without the exclusive bit, such as ddscl_normal, takes exclusive access away, and
  // set_display_mode then refuses.
  exclusive_ = (flags & ddscl_exclusive) != 0;
  return ok;
}

Result MemoryDevice::set_display_mode(DirectDraw device, int mode_width, int mode_height,
                                       int bits_per_pixel, int, std::uint32_t) {
  if (check(Call::set_display_mode, static_cast<std::uint64_t>(bits_per_pixel)) != ok) return failed;
  if (device != device_handle || !device_exists_ || !exclusive_) return failed;
  if (mode_width != screen_width || mode_height != screen_height || (bits_per_pixel != 8 && bits_per_pixel != 16))
    return failed;
  mode_bpp_ = bits_per_pixel;
  // Bytes per row: 320 * 2 = 640 in 16-bit mode or 320 * 1 = 320 in 8-bit mode, plus the padding.
  // create_surface sizes the buffers by it.
  pitch_ = screen_width * (bits_per_pixel / 8) + row_padding_;
  return ok;
}

Result MemoryDevice::wait_for_vertical_blank(DirectDraw device, std::uint32_t flags) {
  if (check(Call::wait_for_vertical_blank, flags) != ok || device != device_handle) return failed;
  return ok;
}

Result MemoryDevice::create_surface(DirectDraw device, const SurfaceDescription& description,
                                     Surface& surface) {
  if (check(Call::create_surface, description.back_buffer_count) != ok) return failed;
  const std::uint32_t chain_caps = ddscaps_primarysurface | ddscaps_flip | ddscaps_complex;
  // mode_bpp_ is 0 until a mode is set, so the mode has to come before the chain. All three caps
  // are required, and a second chain is refused while the first lives.
  if (device != device_handle || mode_bpp_ == 0 || chain_exists_ ||
      (description.caps & chain_caps) != chain_caps || description.back_buffer_count < 1 ||
      description.back_buffer_count > 3)
    return failed;
  // One more than the back buffers, for the front: a count of 2 gives three zeroed buffers, each
  // 640 * 200 = 128000 bytes in 16-bit mode without padding.
  buffers_.assign(description.back_buffer_count + 1,
                  Buffer{std::vector<std::uint8_t>(static_cast<std::size_t>(pitch_) * screen_height, 0)});
  front_ = 0;
  chain_exists_ = true;
  surface = primary_handle;
  ++live_objects_;
  return ok;
}

Result MemoryDevice::create_palette(DirectDraw device, std::uint32_t flags,
                                     const PaletteEntries& entries, Palette& palette) {
  if (check(Call::create_palette, flags) != ok || device != device_handle || palette_exists_)
    return failed;
  // The entries are copied, so the caller's may change afterwards. Views carry them only once
  // set_palette has attached the palette.
  palette_ = entries;
  palette_exists_ = true;
  palette = palette_handle;
  ++live_objects_;
  return ok;
}

Result MemoryDevice::restore_display_mode(DirectDraw device) {
  // The mode and pitch stay as they are; the mode is forgotten only when the device object is
  // released.
  if (check(Call::restore_display_mode, 0) != ok || device != device_handle) return failed;
  return ok;
}

void MemoryDevice::release(DirectDraw device) {
  hooks_.record(Call::release_direct_draw, 0);
  // Exclusive access and the mode go with the device, so a new opening must set both again. The
  // chain and the palette are left alone; DirectDrawScreen releases them beforehand.
  if (device != device_handle || !device_exists_) return;
  device_exists_ = false;
  exclusive_ = false;
  mode_bpp_ = 0;
  --live_objects_;
}

Result MemoryDevice::get_attached_surface(Surface surface, std::uint32_t caps, Surface& attached) {
  if (check(Call::get_attached_surface, caps) != ok) return failed;
  // The buffer itself has existed since create_surface; this hands out its handle and lets lock
  // accept it. caps must match exactly.
  if (surface != primary_handle || !chain_exists_ || caps != ddscaps_backbuffer) return failed;
  back_attached_ = true;
  attached = back_handle;
  ++live_objects_;
  return ok;
}

Result MemoryDevice::get_pixel_format(Surface surface, PixelFormat& format) {
  if (check(Call::get_pixel_format, 0) != ok || position_of(surface) < 0 || !chain_exists_)
    return failed;
  if (mode_bpp_ == 16) {
    const std::uint32_t size = format.size;  // the caller's record size stays, as on the system
    format = rgb565_format();
    format.size = size;
  } else {
    format.flags = ddpf_rgb | ddpf_paletteindexed8;
    format.rgb_bit_count = 8;
    // Pixels are palette indices in this mode, so there are no colour masks to report.
    format.red_mask = format.green_mask = format.blue_mask = 0;
  }
  return ok;
}

Result MemoryDevice::set_palette(Surface surface, Palette palette) {
  // Palette::none is refused like any unknown handle. The previous palette was already detached by
  // its release.
  if (check(Call::set_palette, 0) != ok || surface != primary_handle || palette != palette_handle ||
      !palette_exists_)
    return failed;
  palette_attached_ = true;
  return ok;
}

Result MemoryDevice::flip(Surface surface, std::uint32_t flags) {
  if (check(Call::flip, flags) != ok) return failed;
  // A held lock or context refers to a buffer by its place in the chain, which the flip would
  // change, so both must be given back first.
  if (surface != primary_handle || !chain_exists_ || locked_ || dc_out_) return failed;
  front_ = (front_ + 1) % static_cast<int>(buffers_.size());
  // Position 0 is now the buffer that was just drawn, and the sink is handed it before flip
  // returns.
  if (sink_ != nullptr) sink_->present(view_of(0));
  return ok;
}

Result MemoryDevice::lock(Surface surface, std::uint32_t flags, LockedSurface& locked) {
  if (check(Call::lock, flags) != ok) return failed;
  const int position = position_of(surface);
  // One lock serves the whole chain, and lock and device context exclude each other.
  if (position < 0 || !chain_exists_ || locked_ || dc_out_ ||
      (position == 1 && !back_attached_))
    return failed;
  locked_ = true;
  locked.base = chain_buffer(position);
  locked.pitch = pitch_;
  return ok;
}

Result MemoryDevice::unlock(Surface surface) {
  if (check(Call::unlock, 0) != ok || position_of(surface) < 0 || !locked_) return failed;
  locked_ = false;
  return ok;
}

Result MemoryDevice::blt_colour_fill(Surface surface, std::uint32_t value, std::uint32_t flags) {
  if (check(Call::blt_colour_fill, value) != ok) return failed;
  const int position = position_of(surface);
  if (position < 0 || !chain_exists_ || locked_ || (flags & ddblt_colorfill) == 0) return failed;
  std::uint8_t* pixels = chain_buffer(position);
  for (int y = 0; y < screen_height; ++y) {
    // Rows start pitch_ bytes apart, but only the 320 visible pixels are filled; the padding keeps
    // its bytes.
    std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch_;
    if (mode_bpp_ == 8) {
      // Only the bits that fit a pixel count: 0x12345 fills with 0x45 here and with 0x2345 in
      // 16-bit mode.
      std::memset(row, static_cast<int>(value & 0xFF), screen_width);
    } else {
      const auto pixel = static_cast<std::uint16_t>(value);
      // Copied with memcpy because odd padding can start a row at an odd address.
      for (int x = 0; x < screen_width; ++x) std::memcpy(row + 2 * x, &pixel, 2);
    }
  }
  return ok;
}

Result MemoryDevice::get_dc(Surface surface, DeviceContext& context) {
  if (check(Call::get_dc, 0) != ok) return failed;
  const int position = position_of(surface);
  if (position < 0 || !chain_exists_ || locked_ || dc_out_) return failed;
  dc_out_ = true;
  bk_mode_ = bk_opaque;  // a fresh context, as the system hands it out
  text_colour_ = 0;
  context = static_cast<DeviceContext>(dc_base + static_cast<std::uintptr_t>(position));
  return ok;
}

Result MemoryDevice::release_dc(Surface surface, DeviceContext context) {
  if (check(Call::release_dc, 0) != ok) return failed;
  if (!dc_out_ || position_of(surface) < 0 || context == DeviceContext::none) return failed;
  dc_out_ = false;
  return ok;
}

void MemoryDevice::release(Surface surface) {
  hooks_.record(Call::release_surface, static_cast<std::uint64_t>(surface));
  // The back buffer is counted down only while attached, so it has to be released before the
  // primary, as DirectDrawScreen does.
  if (surface == back_handle && back_attached_) {
    back_attached_ = false;
    --live_objects_;
  } else if (surface == primary_handle && chain_exists_) {
    // Releasing the head of a complex chain frees every buffer in it.
    chain_exists_ = false;
    back_attached_ = false;
    palette_attached_ = false;
    locked_ = false;
    dc_out_ = false;
    buffers_.clear();
    --live_objects_;
  }
}

void MemoryDevice::release(Palette palette) {
  hooks_.record(Call::release_palette, 0);
  if (palette != palette_handle || !palette_exists_) return;
  palette_exists_ = false;
  // Releasing also detaches, so views made from now on have a null palette.
  palette_attached_ = false;
  --live_objects_;
}

int MemoryDevice::set_bk_mode(DeviceContext, int mode) {
  hooks_.record(Call::set_bk_mode, static_cast<std::uint64_t>(mode));
  const int previous = bk_mode_;
  bk_mode_ = mode;
  return previous;
}

ColourRef MemoryDevice::set_text_colour(DeviceContext, ColourRef colour) {
  hooks_.record(Call::set_text_colour, colour);
  const ColourRef previous = text_colour_;
  // Kept as a colour until draw_text turns it into a pixel value; the next get_dc sets it back to
  // 0.
  text_colour_ = colour;
  return previous;
}

int MemoryDevice::draw_text(DeviceContext context, const char* text, int length, Rect& rect,
                             std::uint32_t format) {
  if (check(Call::draw_text, format) != ok || !dc_out_ || !chain_exists_) return 0;
  // Reverses get_dc: 0x101 - 0x100 = 1, the back buffer. DeviceContext::none lies below the base
  // and is refused by the range test.
  const auto position = static_cast<int>(static_cast<std::uintptr_t>(context) - dc_base);
  if (position != 0 && position != 1) return 0;
  text::Target target;
  target.base = chain_buffer(position);
  target.pitch = pitch_;
  target.bytes_per_pixel = mode_bpp_ / 8;
  std::uint32_t pixel = 0;
  if (mode_bpp_ == 16) {
    pixel = text::pixel_for_colour(text_colour_, rgb565_format());
  } else {
    // The index is chosen once, while drawing, so a palette attached later recolours text that is
    // already in the buffer.
    pixel = text::nearest_palette_index(text_colour_, palette_);
  }
  // Only transparent drawing is needed by the show; an opaque background is not painted.
  const auto alignment = (format & dt_center) != 0 ? TextAlignment::centre : TextAlignment::left;
  return rasteriser_.draw(target, text, length, rect, alignment, pixel);
}

}  // namespace backends::win32

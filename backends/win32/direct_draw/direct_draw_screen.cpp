/*
 * Opens a 320x200 full-screen display as one shown surface with two back buffers behind it, and
 * passes frame, palette and text work on to the device. Once open_display has succeeded, a frame
 * is built in the back buffer, through a lock, a fill or a text context, and present_frame flips
 * it into view. A handle member is none while nothing is held, and closing goes by that, so it
 * also copes with a half-finished opening or a second closing.
 */
#include "backends/win32/direct_draw/direct_draw_screen.h"

#include "platform/display_mode.h"

namespace backends::win32 {

bool DirectDrawScreen::open_display(int bits_per_pixel, platform::PixelFormat* format,
                                    platform::OpeningRefusal& refusal) {
  DirectDrawFirst first = DirectDrawFirst::none;
  // open_steps undoes nothing when it fails: after a refused create_surface, for example,
  // direct_draw_ is still set, for close_display or release_objects to let go.
  const bool opened = open_steps(bits_per_pixel, format, first);
  // The program ends on a refused step before the first interface goes: the device object
  // keeps its own reference, and the first interface is given back in every case.
  if (!opened) refusal.on_display_failure();
  if (first != DirectDrawFirst::none) device_.release(first);
  return opened;
}

// Each step runs only when the one before it succeeded.
bool DirectDrawScreen::open_steps(int bits_per_pixel, platform::PixelFormat* format,
                                  DirectDrawFirst& first) {
  if (device_.direct_draw_create(first) != platform::ok) return false;
  if (device_.query_interface(first, direct_draw_) != platform::ok) {
    // Drops whatever the refused call may have written, because later releases go only by the
    // comparison with none.
    direct_draw_ = DirectDraw::none;
    return false;
  }
  // Exclusive access has to come before the mode: MemoryDevice refuses set_display_mode without
  // it.
  if (device_.set_cooperative_level(
          direct_draw_, ddscl_fullscreen | ddscl_exclusive | ddscl_allowmodex) != platform::ok)
    return false;
  if (device_.set_display_mode(direct_draw_, platform::screen_width, platform::screen_height,
                               bits_per_pixel, 0, 0) != platform::ok)
    return false;
  // One wait for a vertical blank after setting the mode; then a chain of two back buffers.
  if (device_.wait_for_vertical_blank(direct_draw_, ddwaitvb_blockbegin) != platform::ok)
    return false;
  SurfaceDescription description;
  // The flags say which fields are filled in, so the buffer count needs its own flag beside the
  // caps.
  description.flags = ddsd_caps | ddsd_backbuffercount;
  description.caps = ddscaps_primarysurface | ddscaps_flip | ddscaps_complex;
  description.back_buffer_count = 2;
  if (device_.create_surface(direct_draw_, description, primary_) != platform::ok) {
    primary_ = Surface::none;
    return false;
  }
  if (device_.get_attached_surface(primary_, ddscaps_backbuffer, back_buffer_) != platform::ok) {
    back_buffer_ = Surface::none;
    return false;
  }
  if (format == nullptr) return true;
  SurfacePixelFormat surface;
  // A refusal here fails the opening although the chain already exists.
  if (device_.get_pixel_format(primary_, surface) != platform::ok) return false;
  *format = platform::PixelFormat{surface.red_mask, surface.green_mask, surface.blue_mask};
  return true;
}

// The desktop's mode comes back first, while the device is still held. The device goes last,
// because restoring the mode and the normal level both need its handle.
void DirectDrawScreen::close_display() {
  if (direct_draw_ != DirectDraw::none) device_.restore_display_mode(direct_draw_);
  if (back_buffer_ != Surface::none) device_.release(back_buffer_);
  back_buffer_ = Surface::none;
  if (primary_ != Surface::none) device_.release(primary_);
  primary_ = Surface::none;
  if (palette_ != Palette::none) device_.release(palette_);
  palette_ = Palette::none;
  if (direct_draw_ != DirectDraw::none) {
    device_.set_cooperative_level(direct_draw_, ddscl_normal);
    device_.release(direct_draw_);
  }
  direct_draw_ = DirectDraw::none;
}

// Unlike close_display, this neither restores the mode nor changes the cooperative level.
void DirectDrawScreen::release_objects() {
  if (palette_ != Palette::none) device_.release(palette_);
  palette_ = Palette::none;
  if (back_buffer_ != Surface::none) device_.release(back_buffer_);
  back_buffer_ = Surface::none;
  if (primary_ != Surface::none) device_.release(primary_);
  primary_ = Surface::none;
  if (direct_draw_ != DirectDraw::none) device_.release(direct_draw_);
  direct_draw_ = DirectDraw::none;
}

// On false, frame is left as it was. On true, its rows lie pitch bytes apart, which can be more
// than the pixels need, and unlock_frame_buffer must follow before present_frame.
bool DirectDrawScreen::lock_frame_buffer(platform::FrameBuffer& frame) {
  if (back_buffer_ == Surface::none) return false;
  LockedSurface locked;
  if (device_.lock(back_buffer_, ddlock_wait, locked) != platform::ok) return false;
  frame = platform::FrameBuffer{locked.base, locked.pitch};
  return true;
}

void DirectDrawScreen::unlock_frame_buffer() {
  if (back_buffer_ != Surface::none) device_.unlock(back_buffer_);
}

void DirectDrawScreen::fill_frame(std::uint32_t value) {
  if (back_buffer_ != Surface::none)
    device_.blt_colour_fill(back_buffer_, value, ddblt_colorfill | ddblt_wait);
}

bool DirectDrawScreen::attach_palette(const platform::PaletteEntries& entries) {
  if (direct_draw_ == DirectDraw::none || primary_ == Surface::none) return false;
  // The old palette goes first, because MemoryDevice holds one at a time and would refuse a
  // second.
  if (palette_ != Palette::none) {
    device_.release(palette_);
    palette_ = Palette::none;
  }
  const bool created =
      device_.create_palette(direct_draw_, ddpcaps_8bit, entries, palette_) == platform::ok;
  if (!created) palette_ = Palette::none;
  // Attached even when refused: the primary then has no palette.
  const bool attached = device_.set_palette(primary_, palette_) == platform::ok;
  return created && attached;
}

bool DirectDrawScreen::begin_text() {
  context_ = DeviceContext::none;
  // On success the context stays out until end_text. MemoryDevice refuses locks and flips
  // meanwhile, so text belongs between unlock_frame_buffer and present_frame.
  if (back_buffer_ == Surface::none || device_.get_dc(back_buffer_, context_) != platform::ok) {
    context_ = DeviceContext::none;
    return false;
  }
  return true;
}

void DirectDrawScreen::draw_text(const char* text, const platform::Rect& rect,
                                 platform::ColourRef colour, platform::TextAlignment alignment) {
  // context_ is not checked, so begin_text must have returned true. A fresh context starts opaque,
  // hence the mode set before drawing.
  text_.set_bk_mode(context_, bk_transparent);
  text_.set_text_colour(context_, colour);
  platform::Rect clip = rect;
  text_.draw_text(context_, text, -1, clip,
                  alignment == platform::TextAlignment::centre ? dt_center : dt_left);
}

void DirectDrawScreen::end_text() {
  device_.release_dc(back_buffer_, context_);
  context_ = DeviceContext::none;
}

// With three buffers, the back buffer after a flip still holds the frame drawn three flips
// earlier, not the one just shown.
void DirectDrawScreen::present_frame() {
  if (primary_ != Surface::none) device_.flip(primary_, ddflip_wait);
}

}  // namespace backends::win32

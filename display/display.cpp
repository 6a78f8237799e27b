/*
 * Opens and closes a full-screen display through the device interface and gives access to its
 * surfaces. Opening acquires the DirectDraw object, the primary surface and its back buffer in
 * that order; closing gives them back in reverse. A member handle of none means not held, and the
 * other methods test for it before using the device. Direct pixel access goes through the one
 * shared frame buffer, which a successful lock fills in.
 */
#include "display/display.h"

namespace display {

using namespace platform;

Opening Display::open_display(WindowHandle window) {
  return open(window, ColourTablesOnOpen::build);
}

// The depth is stored first because open reads it when setting the mode. Closing passes over
// handles that are none, so this also works as the very first open. The colour tables keep their
// contents.
Opening Display::reopen(WindowHandle window, std::uint8_t bit_depth) {
  bit_depth_ = bit_depth;
  close_display(window);
  return open(window, ColourTablesOnOpen::keep);
}

Opening Display::open(WindowHandle window, ColourTablesOnOpen colour_tables) {
  DirectDrawFirst first = DirectDrawFirst::none;
  const bool succeeded = open_steps(window, colour_tables, first);
  // The device object keeps its own reference; the first interface goes in every case.
  return Opening(device_, first, succeeded);
}

// Each step runs only when the one before it succeeded.
bool Display::open_steps(WindowHandle window, ColourTablesOnOpen colour_tables,
                         DirectDrawFirst& first) {
  // A failure part-way releases nothing here: what was obtained so far stays in the members for
  // close_display or release_objects to give back.
  if (device_.direct_draw_create(first) != ok) return false;
  if (device_.query_interface(first, direct_draw_) != ok) {
    direct_draw_ = DirectDraw::none;
    return false;
  }
  if (device_.set_cooperative_level(direct_draw_, window,
                                    ddscl_fullscreen | ddscl_exclusive | ddscl_allowmodex) != ok)
    return false;
  if (device_.set_display_mode(direct_draw_, screen_width, screen_height, bit_depth_, 0, 0) != ok)
    return false;
  // One wait for a vertical blank after setting the mode; then a chain of two back buffers.
  if (device_.wait_for_vertical_blank(direct_draw_, ddwaitvb_blockbegin) != ok)
    return false;
  SurfaceDescription description;
  description.flags = ddsd_caps | ddsd_backbuffercount;
  description.caps = ddscaps_primarysurface | ddscaps_flip | ddscaps_complex;
  description.back_buffer_count = 2;
  if (device_.create_surface(direct_draw_, description, primary_) != ok) {
    // Set back to none so that a later close does not release a surface that was never created.
    primary_ = Surface::none;
    return false;
  }
  if (device_.get_attached_surface(primary_, ddscaps_backbuffer, back_buffer_) != ok) {
    back_buffer_ = Surface::none;
    return false;
  }
  return colour_tables == ColourTablesOnOpen::keep ||
         colour_tables_.build_colour_tables(device_, primary_);
}

void Display::close_display(WindowHandle window) {
  // The mode is restored and the cooperative level lowered while the DirectDraw object is still
  // held, since both calls need it; its release comes last.
  if (direct_draw_ != DirectDraw::none) device_.restore_display_mode(direct_draw_);
  if (back_buffer_ != Surface::none) device_.release(back_buffer_);
  back_buffer_ = Surface::none;
  if (primary_ != Surface::none) device_.release(primary_);
  primary_ = Surface::none;
  if (palette_ != Palette::none) device_.release(palette_);
  palette_ = Palette::none;
  if (direct_draw_ != DirectDraw::none) {
    device_.set_cooperative_level(direct_draw_, window, ddscl_normal);
    device_.release(direct_draw_);
  }
  direct_draw_ = DirectDraw::none;
  // With the base null again, put_pixel ignores further writes.
  frame_buffer_ = FrameBuffer{};
}

// Gives back the same objects as close_display but leaves the display mode and cooperative level
// alone.
void Display::release_objects() {
  if (palette_ != Palette::none) device_.release(palette_);
  palette_ = Palette::none;
  if (back_buffer_ != Surface::none) device_.release(back_buffer_);
  back_buffer_ = Surface::none;
  if (primary_ != Surface::none) device_.release(primary_);
  primary_ = Surface::none;
  if (direct_draw_ != DirectDraw::none) device_.release(direct_draw_);
  direct_draw_ = DirectDraw::none;
  frame_buffer_ = FrameBuffer{};
}

bool Display::lock_frame_buffer(Surface surface) {
  if (surface == Surface::none) return false;
  LockedSurface locked;
  if (device_.lock(surface, ddlock_wait, locked) != ok) return false;
  // Replaced only after a successful lock, and it describes the surface locked last. Take base and
  // pitch afresh after each lock.
  frame_buffer_ = FrameBuffer{locked.base, locked.pitch};
  return true;
}

void Display::unlock_frame_buffer(Surface surface) {
  if (surface != Surface::none) device_.unlock(surface);
}

void Display::fill_surface(Surface surface, std::uint32_t value) {
  if (surface != Surface::none) device_.blt_colour_fill(surface, value, ddblt_colorfill | ddblt_wait);
}

void Display::put_pixel(std::int32_t x, std::int32_t y, std::uint8_t colour) {
  if (x < 0 || x >= screen_width || y < 0 || y >= screen_height || frame_buffer_.base == nullptr)
    return;
  // One byte per pixel, so this suits 8-bit modes only. With a pitch of 384, x 10 and y 2 give
  // offset 778.
  frame_buffer_.base[static_cast<std::ptrdiff_t>(y) * frame_buffer_.pitch + x] = colour;
}

void Display::present_frame() {
  if (primary_ != Surface::none) device_.flip(primary_, ddflip_wait);
}

void Display::attach_palette(const PaletteEntries& entries) {
  if (direct_draw_ == DirectDraw::none || primary_ == Surface::none) return;
  // The previous palette is released first, so repeated calls hold one palette at a time.
  if (palette_ != Palette::none) {
    device_.release(palette_);
    palette_ = Palette::none;
  }
  if (device_.create_palette(direct_draw_, ddpcaps_8bit, entries, palette_) != ok)
    palette_ = Palette::none;
  device_.set_palette(primary_, palette_);
}

}  // namespace display

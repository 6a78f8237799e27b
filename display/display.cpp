/*
 * Forwards the show's drawing to a platform::Screen and keeps the frame buffer description that
 * locking fills in. Closing or releasing the screen resets that description, so put_pixel then
 * finds a null base and draws nothing.
 */
#include "display/display.h"

namespace display {

using namespace platform;

bool Display::open_display(OpeningRefusal& refusal) {
  PixelFormat format;
  if (!screen_.open_display(16, &format, refusal)) return false;
  colour_tables_.build_for_format(format);
  return true;
}

bool Display::reopen(std::uint8_t bit_depth, OpeningRefusal& refusal) {
  close_display();
  return screen_.open_display(bit_depth, nullptr, refusal);
}

void Display::close_display() {
  screen_.close_display();
  frame_buffer_ = FrameBuffer{};
}

void Display::release_objects() {
  screen_.release_objects();
  frame_buffer_ = FrameBuffer{};
}

bool Display::lock_frame_buffer() { return screen_.lock_frame_buffer(frame_buffer_); }

void Display::unlock_frame_buffer() { screen_.unlock_frame_buffer(); }

void Display::fill_frame(std::uint32_t value) { screen_.fill_frame(value); }

// Writes a single byte and uses x as a byte offset, so it suits the 8-bit screen, between lock and
// unlock. Points off the screen are dropped.
void Display::put_pixel(std::int32_t x, std::int32_t y, std::uint8_t colour) {
  if (x < 0 || x >= screen_width || y < 0 || y >= screen_height || frame_buffer_.base == nullptr)
    return;
  frame_buffer_.base[static_cast<std::ptrdiff_t>(y) * frame_buffer_.pitch + x] = colour;
}

void Display::present_frame() { screen_.present_frame(); }

void Display::attach_palette(const PaletteEntries& entries) { screen_.attach_palette(entries); }

}  // namespace display

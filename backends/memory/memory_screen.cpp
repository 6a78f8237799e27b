#include "backends/memory/memory_screen.h"

#include <cstring>

#include "platform/display_mode.h"

namespace backends::memory {

namespace {

constexpr std::uint32_t pixel_format_rgb = 0x0040;
constexpr std::uint32_t pixel_format_indexed8 = 0x0020;

}  // namespace

MemoryScreen::MemoryScreen(ScreenText& text, CallHooks& hooks, int row_padding)
    : text_(&text), hooks_(hooks), row_padding_(row_padding) {}

bool MemoryScreen::fails(Call call, std::uint64_t argument) {
  hooks_.record(call, argument);
  return hooks_.fails(call);
}

FrameView MemoryScreen::front() const {
  FrameView view;
  if (pixels_.empty()) return view;
  view.pixels = pixels_.data();
  view.pitch = pitch_;
  view.bits_per_pixel = bits_per_pixel_;
  view.palette = bits_per_pixel_ == 8 ? attached_palette() : nullptr;
  return view;
}

bool MemoryScreen::open_display(WindowHandle, int bits_per_pixel, PixelFormat* format,
                                OpeningRefusal& refusal) {
  if (fails(Call::open_display, static_cast<std::uint64_t>(bits_per_pixel)) || !pixels_.empty() ||
      (bits_per_pixel != 8 && bits_per_pixel != 16)) {
    refusal.on_display_failure();
    return false;
  }
  bits_per_pixel_ = bits_per_pixel;
  pitch_ = screen_width * (bits_per_pixel / 8) + row_padding_;
  pixels_.assign(static_cast<std::size_t>(pitch_) * screen_height, 0);
  if (format != nullptr) {
    *format = rgb565_format();
    if (bits_per_pixel == 8) {
      format->flags = pixel_format_rgb | pixel_format_indexed8;
      format->rgb_bit_count = 8;
      format->red_mask = format->green_mask = format->blue_mask = 0;
    }
  }
  return true;
}

void MemoryScreen::close_display() {
  hooks_.record(Call::close_display, 0);
  release_objects_quietly();
}

void MemoryScreen::release_objects() {
  hooks_.record(Call::release_objects, 0);
  release_objects_quietly();
}

void MemoryScreen::release_objects_quietly() {
  pixels_.clear();
  pixels_.shrink_to_fit();
  bits_per_pixel_ = 0;
  locked_ = false;
  text_out_ = false;
  palette_attached_ = false;
}

bool MemoryScreen::lock_frame_buffer(FrameBuffer& frame) {
  if (fails(Call::lock_frame_buffer, 0) || pixels_.empty() || locked_ || text_out_) return false;
  locked_ = true;
  frame = FrameBuffer{pixels_.data(), pitch_};
  return true;
}

void MemoryScreen::unlock_frame_buffer() {
  hooks_.record(Call::unlock_frame_buffer, 0);
  locked_ = false;
}

void MemoryScreen::fill_frame(std::uint32_t value) {
  if (fails(Call::fill_frame, value) || pixels_.empty() || locked_) return;
  std::uint8_t* pixels = pixels_.data();
  for (int y = 0; y < screen_height; ++y) {
    std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch_;
    if (bits_per_pixel_ == 8) {
      std::memset(row, static_cast<int>(value & 0xFF), screen_width);
    } else {
      const auto pixel = static_cast<std::uint16_t>(value);
      for (int x = 0; x < screen_width; ++x) std::memcpy(row + 2 * x, &pixel, 2);
    }
  }
}

bool MemoryScreen::attach_palette(const PaletteEntries& entries) {
  if (pixels_.empty()) return false;
  // A refused palette leaves the screen without one.
  palette_attached_ = !fails(Call::attach_palette, 0);
  if (palette_attached_) palette_ = entries;
  return palette_attached_;
}

TextFrame MemoryScreen::text_frame() {
  return TextFrame{pixels_.data(), pitch_, bits_per_pixel_, &palette_};
}

bool MemoryScreen::begin_text() {
  if (fails(Call::begin_text, 0) || pixels_.empty() || locked_ || text_out_) return false;
  if (!text_->begin(text_frame())) return false;
  text_out_ = true;
  return true;
}

void MemoryScreen::draw_text(const char* text, const Rect& rect, ColourRef colour,
                             TextAlignment alignment) {
  if (fails(Call::draw_text, text_call(colour, alignment)) || !text_out_) return;
  text_->draw(text, rect, colour, alignment);
}

void MemoryScreen::end_text() {
  hooks_.record(Call::end_text, 0);
  if (text_out_) text_->end(text_frame());
  text_out_ = false;
}

void MemoryScreen::present_frame() {
  if (fails(Call::present_frame, 0) || pixels_.empty() || locked_ || text_out_) return;
  if (sink_ != nullptr) sink_->present(front());
}

}  // namespace backends::memory

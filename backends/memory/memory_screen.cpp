/*
 * Keeps one frame buffer in memory and guards who may touch it. An empty pixels_ is the closed
 * state that the other methods test. Between opening and closing, the buffer is either locked for
 * drawing or out for text, never both, and present_frame hands it to the sink only when it is
 * neither.
 */
#include "backends/memory/memory_screen.h"

#include <cstring>

#include "platform/display_mode.h"

namespace backends::memory {

MemoryScreen::MemoryScreen(ScreenText& text, int row_padding)
    : text_(&text), row_padding_(row_padding) {}

FrameView MemoryScreen::front() const {
  FrameView view;
  if (pixels_.empty()) return view;
  view.pixels = pixels_.data();
  view.pitch = pitch_;
  view.bits_per_pixel = bits_per_pixel_;
  // An attached palette stays out of a 16-bit view, whose pixels are colours already.
  view.palette = bits_per_pixel_ == 8 ? attached_palette() : nullptr;
  return view;
}

bool MemoryScreen::open_display(int bits_per_pixel, platform::PixelFormat* format,
                                platform::OpeningRefusal& refusal) {
  // A second open without a close is refused too, and the open buffer stays as it was.
  if (!pixels_.empty() || (bits_per_pixel != 8 && bits_per_pixel != 16)) {
    refusal.on_display_failure();
    return false;
  }
  bits_per_pixel_ = bits_per_pixel;
  // In bytes: 320 pixels at 16 bits with a row_padding_ of 6 give 320 * 2 + 6 = 646.
  pitch_ = platform::screen_width * (bits_per_pixel / 8) + row_padding_;
  pixels_.assign(static_cast<std::size_t>(pitch_) * platform::screen_height, 0);
  if (format != nullptr) *format = platform::rgb565_format();
  return true;
}

void MemoryScreen::close_display() { release_objects_quietly(); }

void MemoryScreen::release_objects() { release_objects_quietly(); }

void MemoryScreen::release_objects_quietly() {
  pixels_.clear();
  pixels_.shrink_to_fit();
  bits_per_pixel_ = 0;
  locked_ = false;
  text_out_ = false;
  // The entries stay in palette_, but front() reports none until a palette is attached again.
  palette_attached_ = false;
}

bool MemoryScreen::lock_frame_buffer(platform::FrameBuffer& frame) {
  if (pixels_.empty() || locked_ || text_out_) return false;
  locked_ = true;
  frame = platform::FrameBuffer{pixels_.data(), pitch_};
  return true;
}

void MemoryScreen::unlock_frame_buffer() { locked_ = false; }

void MemoryScreen::fill_frame(std::uint32_t value) {
  if (pixels_.empty() || locked_) return;
  std::uint8_t* pixels = pixels_.data();
  for (int y = 0; y < platform::screen_height; ++y) {
    std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch_;
    if (bits_per_pixel_ == 8) {
      // Row by row over the visible width, so the padding keeps its bytes.
      std::memset(row, static_cast<int>(value & 0xFF), platform::screen_width);
    } else {
      const auto pixel = static_cast<std::uint16_t>(value);
      // Copied bytewise because an odd padding leaves some rows off a 2-byte boundary.
      for (int x = 0; x < platform::screen_width; ++x) std::memcpy(row + 2 * x, &pixel, 2);
    }
  }
}

bool MemoryScreen::attach_palette(const platform::PaletteEntries& entries) {
  if (pixels_.empty()) return false;
  palette_ = entries;
  palette_attached_ = true;
  return true;
}

TextFrame MemoryScreen::text_frame() {
  return TextFrame{pixels_.data(), pitch_, bits_per_pixel_, &palette_};
}

bool MemoryScreen::begin_text() {
  if (pixels_.empty() || locked_ || text_out_) return false;
  if (!text_->begin(text_frame())) return false;
  // Set only once the writer has agreed, so end_text never ends a text that did not begin.
  text_out_ = true;
  return true;
}

void MemoryScreen::draw_text(const char* text, const platform::Rect& rect,
                             platform::ColourRef colour, platform::TextAlignment alignment) {
  if (!text_out_) return;
  text_->draw(text, rect, colour, alignment);
}

void MemoryScreen::end_text() {
  if (text_out_) text_->end(text_frame());
  text_out_ = false;
}

void MemoryScreen::present_frame() {
  if (pixels_.empty() || locked_ || text_out_) return;
  // The view points into pixels_ itself, so it holds only until the next drawing or close.
  if (sink_ != nullptr) sink_->present(front());
}

}  // namespace backends::memory

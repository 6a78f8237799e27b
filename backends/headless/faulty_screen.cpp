/*
 * Puts the hooks in front of a screen's operations. Those that can be refused go through refuses
 * and report false, or do nothing where there is no result. Closing, releasing, unlocking and
 * ending text are recorded and then always forwarded, so that injected faults do not keep the
 * screen within from giving up what it holds.
 */
#include "backends/headless/faulty_screen.h"

namespace backends::headless {

bool FaultyScreen::open_display(int bits_per_pixel, platform::PixelFormat* format,
                                platform::OpeningRefusal& refusal) {
  if (hooks_.refuses(Call::open_display, static_cast<std::uint64_t>(bits_per_pixel))) {
    // The screen within is not called on this path, so the refusal has to be reported here, before
    // the false result.
    refusal.on_display_failure();
    return false;
  }
  return screen_.open_display(bits_per_pixel, format, refusal);
}

void FaultyScreen::close_display() {
  hooks_.record(Call::close_display, 0);
  screen_.close_display();
}

void FaultyScreen::release_objects() {
  hooks_.record(Call::release_objects, 0);
  screen_.release_objects();
}

bool FaultyScreen::lock_frame_buffer(platform::FrameBuffer& frame) {
  // On a refusal the frame is left as the caller passed it.
  return !hooks_.refuses(Call::lock_frame_buffer, 0) && screen_.lock_frame_buffer(frame);
}

void FaultyScreen::unlock_frame_buffer() {
  hooks_.record(Call::unlock_frame_buffer, 0);
  screen_.unlock_frame_buffer();
}

void FaultyScreen::fill_frame(std::uint32_t value) {
  if (!hooks_.refuses(Call::fill_frame, value)) screen_.fill_frame(value);
}

bool FaultyScreen::attach_palette(const platform::PaletteEntries& entries) {
  return !hooks_.refuses(Call::attach_palette, 0) && screen_.attach_palette(entries);
}

bool FaultyScreen::begin_text() {
  return !hooks_.refuses(Call::begin_text, 0) && screen_.begin_text();
}

void FaultyScreen::draw_text(const char* text, const platform::Rect& rect,
                             platform::ColourRef colour, platform::TextAlignment alignment) {
  // One number carries both values: alignment value 1 with colour 0xFF is recorded as 0x1000000FF.
  if (!hooks_.refuses(Call::draw_text, text_call(colour, alignment)))
    screen_.draw_text(text, rect, colour, alignment);
}

void FaultyScreen::end_text() {
  hooks_.record(Call::end_text, 0);
  screen_.end_text();
}

void FaultyScreen::present_frame() {
  if (!hooks_.refuses(Call::present_frame, 0)) screen_.present_frame();
}

}  // namespace backends::headless

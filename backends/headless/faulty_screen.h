#pragma once
// A screen around another: each call is recorded and may be refused, as a real screen
// refuses it, before it reaches the screen within (the headless backend's fault injection,
// and the tests' own).
#include <cstdint>

#include "backends/headless/calls.h"
#include "platform/screen.h"

namespace backends::headless {

// What a recorded draw_text carries: the alignment above the colour.
constexpr std::uint64_t text_call(platform::ColourRef colour, platform::TextAlignment alignment) {
  return (static_cast<std::uint64_t>(alignment) << 32) | colour;
}

class FaultyScreen final : public platform::Screen {
 public:
  FaultyScreen(platform::Screen& screen, CallHooks& hooks) : screen_(screen), hooks_(hooks) {}
  FaultyScreen(const FaultyScreen&) = delete;
  FaultyScreen& operator=(const FaultyScreen&) = delete;

  // Refused: the show ends through refusal, and the screen within is not asked.
  bool open_display(int bits_per_pixel, platform::PixelFormat* format,
                    platform::OpeningRefusal& refusal) override;
  void close_display() override;
  void release_objects() override;
  bool lock_frame_buffer(platform::FrameBuffer& frame) override;
  void unlock_frame_buffer() override;
  void fill_frame(std::uint32_t value) override;
  // Refused: the screen within keeps what it had (the show attaches once after each opening,
  // when there is none).
  bool attach_palette(const platform::PaletteEntries& entries) override;
  bool begin_text() override;
  void draw_text(const char* text, const platform::Rect& rect, platform::ColourRef colour,
                 platform::TextAlignment alignment) override;
  void end_text() override;
  void present_frame() override;

 private:
  platform::Screen& screen_;
  CallHooks& hooks_;
};

}  // namespace backends::headless

#pragma once
// The screen as memory: one frame buffer the show draws in, RGB565 at 16 bits or palette
// indices at 8, rows padded when asked, the text drawn by the rasteriser (or in another
// font, through a ScreenText), and each presented frame handed to the backend's sink. The
// headless, SDL and web backends, the Windows window mode (its text in the system's font)
// and every test that draws use it; each of its calls can be made to fail and is recorded
// through hooks.
#include <cstdint>
#include <optional>
#include <vector>

#include "backends/backend.h"
#include "backends/emulated/calls.h"
#include "backends/memory/frame_view.h"
#include "backends/memory/rasterised_text.h"
#include "backends/memory/screen_text.h"
#include "platform/screen.h"

namespace backends::memory {

// What a recorded draw_text carries: the alignment above the colour.
constexpr std::uint64_t text_call(ColourRef colour, TextAlignment alignment) {
  return (static_cast<std::uint64_t>(alignment) << 32) | colour;
}

class MemoryScreen final : public Screen {
 public:
  // Rows may be padded by row_padding bytes: tests pad them, so that code assuming 320 or
  // 640 bytes per row fails there.
  // With the text in the rasteriser's font (defined in rasterised_text.cpp).
  explicit MemoryScreen(const text::Rasteriser& rasteriser, CallHooks& hooks = no_hooks(),
                        int row_padding = 0);
  // The text written by another font than the rasteriser's.
  explicit MemoryScreen(ScreenText& text, CallHooks& hooks = no_hooks(), int row_padding = 0);
  MemoryScreen(const MemoryScreen&) = delete;
  MemoryScreen& operator=(const MemoryScreen&) = delete;

  void set_present_sink(PresentSink* sink) { sink_ = sink; }

  bool open_display(WindowHandle window, int bits_per_pixel, PixelFormat* format,
                    OpeningRefusal& refusal) override;
  void close_display() override;
  void release_objects() override;
  bool lock_frame_buffer(FrameBuffer& frame) override;
  void unlock_frame_buffer() override;
  void fill_frame(std::uint32_t value) override;
  bool attach_palette(const PaletteEntries& entries) override;
  bool begin_text() override;
  void draw_text(const char* text, const Rect& rect, ColourRef colour,
                 TextAlignment alignment) override;
  void end_text() override;
  void present_frame() override;

  // 0 while closed.
  int bits_per_pixel() const { return bits_per_pixel_; }
  bool is_open() const { return !pixels_.empty(); }
  std::int32_t pitch() const { return pitch_; }
  // The frame buffer as presented last (null pixels while closed).
  FrameView front() const;
  const PaletteEntries* attached_palette() const {
    return palette_attached_ ? &palette_ : nullptr;
  }

 private:
  bool fails(Call call, std::uint64_t argument);
  void release_objects_quietly();
  TextFrame text_frame();

  // What writes the text: the rasteriser's font, held here, or another one.
  std::optional<RasterisedText> rasterised_;
  ScreenText* text_;
  CallHooks& hooks_;
  int row_padding_;
  PresentSink* sink_ = nullptr;

  int bits_per_pixel_ = 0;
  std::int32_t pitch_ = 0;
  // One frame of pitch_ * screen_height bytes: the sink takes each presented frame before
  // the show draws the next, so no second buffer is needed.
  std::vector<std::uint8_t> pixels_;
  bool locked_ = false;
  bool text_out_ = false;
  bool palette_attached_ = false;
  PaletteEntries palette_{};
};

}  // namespace backends::memory

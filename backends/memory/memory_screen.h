#pragma once
// The screen as memory: one frame buffer the show draws in, RGB565 at 16 bits or palette
// indices at 8, rows padded when asked, the text drawn by the rasteriser (or in another
// font, through a ScreenText), and each presented frame handed to the backend's sink. The
// headless, SDL and web backends, the Windows window mode (its text in the system's font)
// and every test that draws use it. Faults and the record of the calls are put around it
// (backends/headless/faulty_screen.h), not in it.
#include <cstdint>
#include <optional>
#include <vector>

#include "backends/memory/frame_view.h"
#include "backends/memory/rasterised_text.h"
#include "backends/memory/screen_text.h"
#include "platform/screen.h"

namespace backends::memory {

class MemoryScreen final : public platform::Screen {
 public:
  // Rows may be padded by row_padding bytes: tests pad them, so that code assuming 320 or
  // 640 bytes per row fails there.
  // With the text in the rasteriser's font (defined in rasterised_text.cpp).
  explicit MemoryScreen(const text::Rasteriser& rasteriser, int row_padding = 0);
  // The text written by another font than the rasteriser's.
  explicit MemoryScreen(ScreenText& text, int row_padding = 0);
  MemoryScreen(const MemoryScreen&) = delete;
  MemoryScreen& operator=(const MemoryScreen&) = delete;

  void set_present_sink(PresentSink* sink) { sink_ = sink; }

  bool open_display(int bits_per_pixel, platform::PixelFormat* format,
                    platform::OpeningRefusal& refusal) override;
  void close_display() override;
  void release_objects() override;
  bool lock_frame_buffer(platform::FrameBuffer& frame) override;
  void unlock_frame_buffer() override;
  void fill_frame(std::uint32_t value) override;
  bool attach_palette(const platform::PaletteEntries& entries) override;
  bool begin_text() override;
  void draw_text(const char* text, const platform::Rect& rect, platform::ColourRef colour,
                 platform::TextAlignment alignment) override;
  void end_text() override;
  void present_frame() override;

 private:
  friend struct TestAccess;

  // The frame buffer as the sink is handed it (null pixels while closed).
  FrameView front() const;
  const platform::PaletteEntries* attached_palette() const {
    return palette_attached_ ? &palette_ : nullptr;
  }
  void release_objects_quietly();
  TextFrame text_frame();

  // What writes the text: the rasteriser's font, held here, or another one.
  std::optional<RasterisedText> rasterised_;
  ScreenText* text_;
  int row_padding_;
  PresentSink* sink_ = nullptr;

  int bits_per_pixel_ = 0;  // 0 while closed
  std::int32_t pitch_ = 0;
  // One frame of pitch_ * screen_height bytes: the sink takes each presented frame before
  // the show draws the next, so no second buffer is needed.
  std::vector<std::uint8_t> pixels_;
  bool locked_ = false;
  bool text_out_ = false;
  bool palette_attached_ = false;
  platform::PaletteEntries palette_{};
};

}  // namespace backends::memory

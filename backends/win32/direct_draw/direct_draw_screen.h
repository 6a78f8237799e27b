#pragma once
// The screen as a flip chain of a DirectDraw-shaped device: the opening in the device's own
// order of calls, for each refused step what is let go and when the show may end, the
// closing that gives the desktop back, and the text on a device context of the back buffer.
#include <cstdint>

#include "backends/win32/direct_draw/direct_draw.h"
#include "platform/screen.h"

namespace backends::win32 {

class DirectDrawScreen final : public platform::Screen {
 public:
  // The text is drawn by text on a device context of the back buffer.
  DirectDrawScreen(DisplayDevice& device, TextDrawing& text) : device_(device), text_(text) {}
  DirectDrawScreen(const DirectDrawScreen&) = delete;
  DirectDrawScreen& operator=(const DirectDrawScreen&) = delete;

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
  bool open_steps(int bits_per_pixel, platform::PixelFormat* format, DirectDrawFirst& first);

  DisplayDevice& device_;
  TextDrawing& text_;
  DirectDraw direct_draw_ = DirectDraw::none;
  Surface primary_ = Surface::none;
  Surface back_buffer_ = Surface::none;
  Palette palette_ = Palette::none;
  DeviceContext context_ = DeviceContext::none;
};

}  // namespace backends::win32

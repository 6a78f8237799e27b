#pragma once
// The system's font over a frame of the memory screen, so that the window mode's text is
// the exclusive mode's: the frame is copied into a bitmap of the same depth (16-bit RGB565,
// or 8-bit with the attached palette as its colours), the system draws on a device context
// of it, and the bitmap is copied back when the text is done.
#include <windows.h>

#include <cstdint>

#include "backends/memory/screen_text.h"

namespace backends::win32 {

class SurfaceContext final : public memory::ScreenText {
 public:
  SurfaceContext() = default;
  ~SurfaceContext();
  SurfaceContext(const SurfaceContext&) = delete;
  SurfaceContext& operator=(const SurfaceContext&) = delete;

  bool begin(const memory::TextFrame& frame) override;
  void draw(const char* text, const platform::Rect& rect, platform::ColourRef colour,
            platform::TextAlignment alignment) override;
  void end(const memory::TextFrame& frame) override;

 private:
  // The bitmap for a depth, made once.
  bool make_bitmap(int bits_per_pixel);
  void copy(const memory::TextFrame& frame, bool into_bitmap);

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  int bits_per_pixel_ = 0;
};

}  // namespace backends::win32

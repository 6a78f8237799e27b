#pragma once
// Text on a device context with the system's own GDI, in the context's default font.
#include <windows.h>

#include "backends/win32/direct_draw/direct_draw.h"

namespace backends::win32 {

class Win32Text final : public TextDrawing {
 public:
  int set_bk_mode(DeviceContext context, int mode) override;
  platform::ColourRef set_text_colour(DeviceContext context, platform::ColourRef colour) override;
  int draw_text(DeviceContext context, const char* text, int length, platform::Rect& rect,
                std::uint32_t format) override;
};

}  // namespace backends::win32

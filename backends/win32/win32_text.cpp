/*
 * Each call turns the integer context back into an HDC and hands it to GDI, which keeps the mode
 * and colour on that context for later draws.
 */
#include "backends/win32/win32_text.h"

namespace backends::win32 {

namespace {
HDC native(DeviceContext context) {
  return reinterpret_cast<HDC>(static_cast<std::uintptr_t>(context));
}
}  // namespace

int Win32Text::set_bk_mode(DeviceContext context, int mode) {
  return SetBkMode(native(context), mode);
}

platform::ColourRef Win32Text::set_text_colour(DeviceContext context, platform::ColourRef colour) {
  return static_cast<platform::ColourRef>(
      SetTextColor(native(context), static_cast<COLORREF>(colour)));
}

int Win32Text::draw_text(DeviceContext context, const char* text, int length, platform::Rect& rect,
                         std::uint32_t format) {
  if (text == nullptr) return 0;
  RECT native_rect{rect.left, rect.top, rect.right, rect.bottom};
  const int height = DrawTextA(native(context), text, length, &native_rect, format);
  // With DT_CALCRECT in format, DrawTextA changes the rectangle instead of drawing, so the
  // caller's copy is updated from it.
  rect = platform::Rect{native_rect.left, native_rect.top, native_rect.right, native_rect.bottom};
  return height;
}

}  // namespace backends::win32

/*
 * Draws text with GDI over a frame held in plain memory. begin copies the frame into a DIB section
 * of the same depth, draw writes on the device context that holds it, and end copies all the
 * pixels back. The context and bitmap are kept between uses and rebuilt only when the depth
 * changes. draw and end rely on a begin that returned true.
 */
#include "backends/win32/surface_context.h"

#include <array>
#include <cstring>

#include "platform/display_mode.h"

namespace backends::win32 {

namespace {

// A bitmap header with room for 256 colours or the three masks of RGB565.
struct BitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

}  // namespace

SurfaceContext::~SurfaceContext() {
  if (dc_ != nullptr) {
    // GDI does not delete a bitmap that is still selected into a context, so the context's first
    // object goes back in before anything is deleted.
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

bool SurfaceContext::make_bitmap(int bits_per_pixel) {
  if (bits_per_pixel == bits_per_pixel_ && bitmap_ != nullptr) return true;
  if (dc_ == nullptr) dc_ = CreateCompatibleDC(nullptr);
  if (dc_ == nullptr) return false;
  if (bitmap_ != nullptr) {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    // Cleared at once, so that if the new bitmap cannot be made, the next begin tries again
    // instead of reusing a dead one.
    bitmap_ = nullptr;
    bits_ = nullptr;
    bits_per_pixel_ = 0;
  }
  BitmapInfo info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = platform::screen_width;
  info.header.biHeight = -platform::screen_height;  // top row first, as the frame
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits_per_pixel);
  if (bits_per_pixel == 16) {
    info.header.biCompression = BI_BITFIELDS;
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    // With BI_BITFIELDS, GDI reads three DWORD masks straight after the header, where the colour
    // table would otherwise start.
    std::memcpy(info.colours, masks, sizeof masks);
  } else {
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = 256;
  }
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                             nullptr, 0);
  if (bitmap_ == nullptr) return false;
  previous_ = SelectObject(dc_, bitmap_);
  bits_ = static_cast<std::uint8_t*>(bits);
  bits_per_pixel_ = bits_per_pixel;
  return true;
}

void SurfaceContext::copy(const memory::TextFrame& frame, bool into_bitmap) {
  // The bitmap's rows are whole DWORDs: 640 or 320 bytes, as the frame's unpadded rows.
  const auto bytes = static_cast<std::size_t>(platform::screen_width * bits_per_pixel_ / 8);
  for (int y = 0; y < platform::screen_height; ++y) {
    // The frame steps by its own pitch and the bitmap by its row size: with a pitch of 1024 at 16
    // bits, row 2 starts at byte 2048 of the frame and byte 1280 of the bitmap.
    std::uint8_t* row = frame.base + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    std::uint8_t* bitmap_row = bits_ + static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(bytes);
    if (into_bitmap) std::memcpy(bitmap_row, row, bytes);
    else std::memcpy(row, bitmap_row, bytes);
  }
}

bool SurfaceContext::begin(const memory::TextFrame& frame) {
  if (frame.base == nullptr || (frame.bits_per_pixel != 8 && frame.bits_per_pixel != 16) ||
      !make_bitmap(frame.bits_per_pixel))
    return false;
  copy(frame, true);
  if (frame.bits_per_pixel == 8) {
    // The palette's colours: the system draws the text in the nearest of them.
    std::array<RGBQUAD, 256> colours{};
    if (frame.palette != nullptr) {
      for (std::size_t i = 0; i < colours.size(); ++i) {
        const platform::PaletteEntry& entry = (*frame.palette)[i];
        colours[i] = RGBQUAD{entry.blue, entry.green, entry.red, 0};
      }
    }
    // Set at every begin, since the bitmap outlives a change of palette.
    SetDIBColorTable(dc_, 0, 256, colours.data());
  }
  SetBkMode(dc_, TRANSPARENT);
  return true;
}

void SurfaceContext::draw(const char* text, const platform::Rect& rect, platform::ColourRef colour,
                          platform::TextAlignment alignment) {
  if (text == nullptr) return;
  SetTextColor(dc_, static_cast<COLORREF>(colour));
  RECT clip{rect.left, rect.top, rect.right, rect.bottom};
  DrawTextA(dc_, text, -1, &clip,
            alignment == platform::TextAlignment::centre ? DT_CENTER : DT_LEFT);
}

void SurfaceContext::end(const memory::TextFrame& frame) {
  // GDI may still hold drawing calls in a batch; without the flush the copy could miss the last
  // text.
  GdiFlush();
  copy(frame, false);
}

}  // namespace backends::win32

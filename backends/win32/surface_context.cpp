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

int row_bytes(int bits_per_pixel) { return screen_width * bits_per_pixel / 8; }

}  // namespace

SurfaceContext::~SurfaceContext() {
  if (dc_ != nullptr) {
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
    bitmap_ = nullptr;
    bits_ = nullptr;
  }
  BitmapInfo info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = screen_width;
  info.header.biHeight = -screen_height;  // top row first, as the surface
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits_per_pixel);
  if (bits_per_pixel == 16) {
    info.header.biCompression = BI_BITFIELDS;
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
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

bool SurfaceContext::copy(MemoryDevice& display, Surface surface, bool into_bitmap) {
  LockedSurface locked;
  if (display.lock(surface, ddlock_wait, locked) != ok) return false;
  const int bytes = row_bytes(bits_per_pixel_);
  for (int y = 0; y < screen_height; ++y) {
    std::uint8_t* row = locked.base + static_cast<std::ptrdiff_t>(y) * locked.pitch;
    std::uint8_t* bitmap_row = bits_ + static_cast<std::ptrdiff_t>(y) * bytes;
    if (into_bitmap) std::memcpy(bitmap_row, row, static_cast<std::size_t>(bytes));
    else std::memcpy(row, bitmap_row, static_cast<std::size_t>(bytes));
  }
  display.unlock(surface);
  return true;
}

Result SurfaceContext::get_dc(MemoryDevice& display, Surface surface,
                              DeviceContext& context) {
  const int depth = display.mode_bits_per_pixel();
  if (lent_ != DeviceContext::none || (depth != 8 && depth != 16) || !make_bitmap(depth) ||
      !copy(display, surface, true))
    return failed;
  if (depth == 8) {
    // The palette's colours: the system draws the text in the nearest of them.
    std::array<RGBQUAD, 256> colours{};
    if (const PaletteEntries* palette = display.attached_palette()) {
      for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = RGBQUAD{(*palette)[i].blue, (*palette)[i].green, (*palette)[i].red, 0};
    }
    SetDIBColorTable(dc_, 0, 256, colours.data());
  }
  // The memory display's own context keeps its rules: no lock or flip while it is out.
  if (display.get_dc(surface, lent_) != ok) {
    lent_ = DeviceContext::none;
    return failed;
  }
  // A fresh context, as the system hands it out.
  SetBkMode(dc_, OPAQUE);
  SetTextColor(dc_, RGB(0, 0, 0));
  context = static_cast<DeviceContext>(reinterpret_cast<std::uintptr_t>(dc_));
  return ok;
}

Result SurfaceContext::release_dc(MemoryDevice& display, Surface surface,
                                  DeviceContext context) {
  if (lent_ == DeviceContext::none ||
      context != static_cast<DeviceContext>(reinterpret_cast<std::uintptr_t>(dc_)))
    return failed;
  const Result released = display.release_dc(surface, lent_);
  lent_ = DeviceContext::none;
  if (released != ok) return released;
  GdiFlush();
  return copy(display, surface, false) ? ok : failed;
}

}  // namespace backends::win32

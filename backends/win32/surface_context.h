#pragma once
// A device context over a surface of the memory display, so that the text is drawn by the
// system, in its own font, on the 320x200 picture as on the exclusive mode's surfaces: the
// surface is copied into a bitmap of the same depth (16-bit RGB565, or 8-bit with the
// attached palette as its colours), drawn on, and copied back when the context is released.
#include <windows.h>

#include <cstdint>

#include "backends/backend.h"
#include "backends/win32/direct_draw/memory_device.h"

namespace backends::win32 {

class SurfaceContext {
 public:
  SurfaceContext() = default;
  ~SurfaceContext();
  SurfaceContext(const SurfaceContext&) = delete;
  SurfaceContext& operator=(const SurfaceContext&) = delete;

  Result get_dc(MemoryDevice& display, Surface surface, DeviceContext& context);
  Result release_dc(MemoryDevice& display, Surface surface, DeviceContext context);

 private:
  // The bitmap for a depth, made once.
  bool make_bitmap(int bits_per_pixel);
  // Copies between the surface and the bitmap, rows of the given bytes.
  bool copy(MemoryDevice& display, Surface surface, bool into_bitmap);

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  int bits_per_pixel_ = 0;
  DeviceContext lent_ = DeviceContext::none;  // the memory display's own context while out
};

}  // namespace backends::win32

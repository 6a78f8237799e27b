#pragma once
// The narrow DirectDraw interface the screen of a flip chain is opened on, and the text
// drawn on a device context of its surfaces: the system's in the Windows backend, a
// recording fake in the tests.
#include <cstdint>

#include "platform/handles.h"
#include "platform/screen.h"

namespace backends::win32 {

enum class DirectDrawFirst : std::uintptr_t { none = 0 };  // first interface of the device
enum class DirectDraw : std::uintptr_t { none = 0 };       // the display device object
enum class Surface : std::uintptr_t { none = 0 };
enum class Palette : std::uintptr_t { none = 0 };
enum class DeviceContext : std::uintptr_t { none = 0 };

inline constexpr std::uint32_t ddscl_fullscreen = 0x0001;
inline constexpr std::uint32_t ddscl_normal = 0x0008;
inline constexpr std::uint32_t ddscl_exclusive = 0x0010;
inline constexpr std::uint32_t ddscl_allowmodex = 0x0040;

inline constexpr std::uint32_t ddsd_caps = 0x0001;
inline constexpr std::uint32_t ddsd_backbuffercount = 0x0020;
inline constexpr std::uint32_t ddscaps_backbuffer = 0x0004;
inline constexpr std::uint32_t ddscaps_complex = 0x0008;
inline constexpr std::uint32_t ddscaps_flip = 0x0010;
inline constexpr std::uint32_t ddscaps_primarysurface = 0x0200;

inline constexpr std::uint32_t ddwaitvb_blockbegin = 0x0001;
inline constexpr std::uint32_t ddflip_wait = 0x0001;
inline constexpr std::uint32_t ddlock_wait = 0x0001;
inline constexpr std::uint32_t ddblt_colorfill = 0x0400;
inline constexpr std::uint32_t ddblt_wait = 0x01000000;
inline constexpr std::uint32_t ddpcaps_8bit = 0x0004;
inline constexpr std::uint32_t ddpcaps_allow256 = 0x0040;

// The fields of a surface description that the show sets; everything else is zero.
struct SurfaceDescription {
  std::uint32_t size = 124;
  std::uint32_t flags = 0;
  std::uint32_t back_buffer_count = 0;
  std::uint32_t caps = 0;
};

// The fields of a surface's pixel format that the screen reads, and the size of the record
// asked for.
struct SurfacePixelFormat {
  std::uint32_t size = 32;
  std::uint32_t red_mask = 0;
  std::uint32_t green_mask = 0;
  std::uint32_t blue_mask = 0;
};

// What a successful lock gives: the first byte of the surface and the bytes per row.
struct LockedSurface {
  std::uint8_t* base = nullptr;
  std::int32_t pitch = 0;
};

class DisplayDevice {
 public:
  virtual ~DisplayDevice() = default;
  virtual platform::Result direct_draw_create(DirectDrawFirst& first) = 0;
  virtual platform::Result query_interface(DirectDrawFirst first, DirectDraw& device) = 0;
  virtual void release(DirectDrawFirst first) = 0;

  // For the show's window, which the device's backend knows.
  virtual platform::Result set_cooperative_level(DirectDraw device, std::uint32_t flags) = 0;
  virtual platform::Result set_display_mode(DirectDraw device, int width, int height,
                                            int bits_per_pixel, int refresh_rate,
                                            std::uint32_t flags) = 0;
  virtual platform::Result wait_for_vertical_blank(DirectDraw device, std::uint32_t flags) = 0;
  virtual platform::Result create_surface(DirectDraw device, const SurfaceDescription& description,
                                          Surface& surface) = 0;
  virtual platform::Result create_palette(DirectDraw device, std::uint32_t flags,
                                          const platform::PaletteEntries& entries,
                                          Palette& palette) = 0;
  virtual platform::Result restore_display_mode(DirectDraw device) = 0;
  virtual void release(DirectDraw device) = 0;

  virtual platform::Result get_attached_surface(Surface surface, std::uint32_t caps,
                                                Surface& attached) = 0;
  virtual platform::Result get_pixel_format(Surface surface, SurfacePixelFormat& format) = 0;
  virtual platform::Result set_palette(Surface surface, Palette palette) = 0;
  virtual platform::Result flip(Surface surface, std::uint32_t flags) = 0;
  virtual platform::Result lock(Surface surface, std::uint32_t flags, LockedSurface& locked) = 0;
  virtual platform::Result unlock(Surface surface) = 0;
  virtual platform::Result blt_colour_fill(Surface surface, std::uint32_t value,
                                           std::uint32_t flags) = 0;
  virtual platform::Result get_dc(Surface surface, DeviceContext& context) = 0;
  virtual platform::Result release_dc(Surface surface, DeviceContext context) = 0;
  virtual void release(Surface surface) = 0;
  virtual void release(Palette palette) = 0;
};

inline constexpr int bk_transparent = 1;
inline constexpr int bk_opaque = 2;
inline constexpr std::uint32_t dt_left = 0x0000;
inline constexpr std::uint32_t dt_center = 0x0001;

class TextDrawing {
 public:
  virtual ~TextDrawing() = default;
  virtual int set_bk_mode(DeviceContext context, int mode) = 0;
  virtual platform::ColourRef set_text_colour(DeviceContext context,
                                              platform::ColourRef colour) = 0;
  // One line, clipped to the rectangle; length -1 draws up to the terminating zero.
  // Returns the height of the drawn text, 0 on failure.
  virtual int draw_text(DeviceContext context, const char* text, int length, platform::Rect& rect,
                        std::uint32_t format) = 0;
};

}  // namespace backends::win32

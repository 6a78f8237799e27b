/*
 * Declares the DirectDraw calls the show makes as an abstract interface, so that a backend can
 * stand in for the real device, along with the flag values and plain structs those calls take. A
 * caller first creates the early interface and trades it for the device through query_interface,
 * then sets the cooperative level and display mode, and after that makes surfaces and palettes.
 * New objects come back through reference parameters as opaque handles, while the returned Result
 * tells whether the call worked.
 */
#pragma once
// Family 2: the fullscreen display device and its surfaces.
#include <array>
#include <cstdint>

#include "platform/handles.h"

namespace platform {

// These are DirectDraw's own bit values, combined with OR; there, exclusive mode is asked for
// together with fullscreen.
inline constexpr std::uint32_t ddscl_fullscreen = 0x0001;
inline constexpr std::uint32_t ddscl_normal = 0x0008;
inline constexpr std::uint32_t ddscl_exclusive = 0x0010;
inline constexpr std::uint32_t ddscl_allowmodex = 0x0040;

// The ddsd bits say which fields of a description count: without ddsd_backbuffercount,
// back_buffer_count is not looked at by DirectDraw.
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
inline constexpr std::uint32_t ddpf_rgb = 0x0040;
inline constexpr std::uint32_t ddpcaps_8bit = 0x0004;
inline constexpr std::uint32_t ddpcaps_allow256 = 0x0040;

// The fields of a surface description that the show sets; everything else is zero.
struct SurfaceDescription {
  // The byte size of DirectDraw's 32-bit DDSURFACEDESC2, not of this struct, whose four fields
  // take 16 bytes.
  std::uint32_t size = 124;
  std::uint32_t flags = 0;
  std::uint32_t back_buffer_count = 0;
  std::uint32_t caps = 0;
};

struct PixelFormat {
  // Again the size of the DirectDraw structure; the six fields here take 24 bytes.
  std::uint32_t size = 32;
  std::uint32_t flags = 0;
  std::uint32_t rgb_bit_count = 0;
  std::uint32_t red_mask = 0;
  std::uint32_t green_mask = 0;
  std::uint32_t blue_mask = 0;
};

struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t flags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
using PaletteEntries = std::array<PaletteEntry, 256>;

// What a successful lock gives: the first byte of the surface and the bytes per row.
struct LockedSurface {
  std::uint8_t* base = nullptr;
  // Row y starts at base + y * pitch. The pitch can exceed the visible row's bytes, so stepping by
  // the width would skew the picture.
  std::int32_t pitch = 0;
};

class DisplayDevice {
 public:
  virtual ~DisplayDevice() = default;
  virtual Result direct_draw_create(DirectDrawFirst& first) = 0;
  virtual Result query_interface(DirectDrawFirst first, DirectDraw& device) = 0;
  virtual void release(DirectDrawFirst first) = 0;

  virtual Result set_cooperative_level(DirectDraw device, WindowHandle window,
                                       std::uint32_t flags) = 0;
  virtual Result set_display_mode(DirectDraw device, int width, int height, int bits_per_pixel,
                                  int refresh_rate, std::uint32_t flags) = 0;
  virtual Result wait_for_vertical_blank(DirectDraw device, std::uint32_t flags) = 0;
  virtual Result create_surface(DirectDraw device, const SurfaceDescription& description,
                                Surface& surface) = 0;
  virtual Result create_palette(DirectDraw device, std::uint32_t flags,
                                const PaletteEntries& entries, Palette& palette) = 0;
  virtual Result restore_display_mode(DirectDraw device) = 0;
  virtual void release(DirectDraw device) = 0;

  virtual Result get_attached_surface(Surface surface, std::uint32_t caps, Surface& attached) = 0;
  virtual Result get_pixel_format(Surface surface, PixelFormat& format) = 0;
  virtual Result set_palette(Surface surface, Palette palette) = 0;
  virtual Result flip(Surface surface, std::uint32_t flags) = 0;
  // A successful lock is paired with unlock, and the base pointer is valid just between the two.
  virtual Result lock(Surface surface, std::uint32_t flags, LockedSurface& locked) = 0;
  virtual Result unlock(Surface surface) = 0;
  // The value is a raw pixel in the surface's own format: full red is 0xF800 on an RGB565 surface.
  virtual Result blt_colour_fill(Surface surface, std::uint32_t value, std::uint32_t flags) = 0;
  virtual Result get_dc(Surface surface, DeviceContext& context) = 0;
  virtual Result release_dc(Surface surface, DeviceContext context) = 0;
  virtual void release(Surface surface) = 0;
  virtual void release(Palette palette) = 0;
};

}  // namespace platform

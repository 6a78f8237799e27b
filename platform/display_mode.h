#pragma once
// The display mode the show runs in, one home for every layer: the screen's size, its
// refresh, and the 16-bit pixel layout of the emulated screens with its widening to 24 bits.
#include <cstdint>

#include "platform/screen.h"

namespace platform {

inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr int screen_pixels = screen_width * screen_height;

// The refresh of the 320x200 mode: one frame every 1/70 s.
inline constexpr int refresh_hz = 70;

// RGB565: five bits of red, six of green, five of blue, red highest.
constexpr PixelFormat rgb565_format() {
  return PixelFormat{0xF800, 0x07E0, 0x001F};
}

struct Rgb888 {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// Each channel widened by repeating its top bits, so that full intensity stays 255.
constexpr Rgb888 widen_rgb565(std::uint16_t pixel) {
  const unsigned r = pixel >> 11u, g = (pixel >> 5u) & 0x3Fu, b = pixel & 0x1Fu;
  return Rgb888{static_cast<std::uint8_t>(r << 3u | r >> 2u),
                static_cast<std::uint8_t>(g << 2u | g >> 4u),
                static_cast<std::uint8_t>(b << 3u | b >> 2u)};
}

}  // namespace platform

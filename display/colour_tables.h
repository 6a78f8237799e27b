#pragma once
// Hue-by-brightness colour table in the display's own 16-bit format, the background texture
// derived from it, and the palette of the 8-bit scenes.
#include <array>
#include <cstdint>

#include "platform/display_device.h"

namespace display {

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct ChannelLayout {
  std::int32_t shift = 0;
  std::int32_t loss = 0;
  friend bool operator==(const ChannelLayout&, const ChannelLayout&) = default;
};

ChannelLayout analyse_channel_mask(std::uint32_t mask);

// value 0..255, hue in radians 0 <= hue < 2*pi; this program always passes 0.6.
Rgb hsv_to_rgb(int value, long double hue, long double saturation);

class ColourTables {
 public:
  // Reads the primary surface's pixel format and fills both tables; false (and nothing
  // built) when the format cannot be read.
  bool build_colour_tables(platform::DisplayDevice& device, platform::Surface primary);
  // Fills both tables for a known format.
  void build_for_format(const platform::PixelFormat& format);

  std::uint16_t colour(int row, int column) const { return colour_table[static_cast<std::size_t>(row * 256 + column)]; }

  ChannelLayout red{}, green{}, blue{};
  std::array<std::uint16_t, 65536> colour_table{};
  std::array<std::uint32_t, 65536> background_texture{};
};

// Black through ever brighter blue to near white.
const platform::PaletteEntries& scene_palette();

}  // namespace display

#pragma once
// Hue-by-brightness colour table in the display's own 16-bit format, the background texture
// derived from it, and the palette of the 8-bit scenes.
#include <array>
#include <cstddef>
#include <cstdint>

#include "display/extended.h"
#include "platform/screen.h"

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

// An empty mask gives shift 0 and loss 8: that channel then contributes nothing.
ChannelLayout analyse_channel_mask(std::uint32_t mask);

// How the extended arithmetic of the colour table is done: by long double where that is the
// extended format, or in software; both give the same table.
enum class ExtendedArithmetic { hardware, software };
inline constexpr ExtendedArithmetic default_arithmetic =
    long_double_is_extended ? ExtendedArithmetic::hardware : ExtendedArithmetic::software;

inline constexpr std::size_t colour_table_entries = 256 * 256;
using ColourTable = std::array<std::uint16_t, colour_table_entries>;
using BackgroundTexture = std::array<std::uint32_t, colour_table_entries>;

class ColourTables {
 public:
  // Fills both tables for a known format.
  void build_for_format(const platform::PixelFormat& format,
                        ExtendedArithmetic arithmetic = default_arithmetic);

  // Both tables row-major: entry [row][column] at row * 256 + column.
  const ColourTable& colour_table() const { return colour_table_; }
  const BackgroundTexture& background_texture() const { return background_texture_; }

 private:
  friend struct TestAccess;

  // value 0..255, hue in radians 0 <= hue < 2*pi; the table always has saturation 0.6. Where
  // long double is not the extended format, hue and saturation are first rounded to it.
  static Rgb hsv_to_rgb(int value, long double hue, long double saturation);
  // The conversion behind colour table [row][value]: hue (2*row)*pi/256, saturation 0.6, with
  // the constants and every step in the extended format, so the same on every target.
  static Rgb colour_table_hsv(int value, int row, ExtendedArithmetic arithmetic);

  ChannelLayout red_{}, green_{}, blue_{};
  ColourTable colour_table_{};
  BackgroundTexture background_texture_{};
};

// Black through ever brighter blue to near white.
const platform::PaletteEntries& scene_palette();

}  // namespace display

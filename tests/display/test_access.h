#pragma once
// The tests' one way into the display's state.
#include "display/colour_tables.h"

namespace display {

struct TestAccess {
  // The layouts found in the pixel format.
  static ChannelLayout red(const ColourTables& tables) { return tables.red_; }
  static ChannelLayout green(const ColourTables& tables) { return tables.green_; }
  static ChannelLayout blue(const ColourTables& tables) { return tables.blue_; }
  static std::uint16_t colour(const ColourTables& tables, int row, int column) {
    return tables.colour_table_[static_cast<std::size_t>(row * 256 + column)];
  }
  // The tables written outright, so that a reader can be shown to draw from them.
  static ColourTable& colour_table(ColourTables& tables) { return tables.colour_table_; }
  static BackgroundTexture& background_texture(ColourTables& tables) { return tables.background_texture_; }
  // One entry's conversion, before it is packed into the display's pixel format.
  static Rgb hsv_to_rgb(int value, long double hue, long double saturation) {
    return ColourTables::hsv_to_rgb(value, hue, saturation);
  }
  static Rgb colour_table_hsv(int value, int row, ExtendedArithmetic arithmetic = default_arithmetic) {
    return ColourTables::colour_table_hsv(value, row, arithmetic);
  }
};

}  // namespace display

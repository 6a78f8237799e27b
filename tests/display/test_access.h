#pragma once
// The tests' one way into the display's state.
#include "display/colour_tables.h"

namespace display {

struct TestAccess {
  // The layouts found in the pixel format.
  static ChannelLayout red(const ColourTables& tables) { return tables.red_; }
  static ChannelLayout green(const ColourTables& tables) { return tables.green_; }
  static ChannelLayout blue(const ColourTables& tables) { return tables.blue_; }
  // The tables written outright, so that a reader can be shown to draw from them.
  static ColourTable& colour_table(ColourTables& tables) { return tables.colour_table_; }
  static BackgroundTexture& background_texture(ColourTables& tables) { return tables.background_texture_; }
};

}  // namespace display

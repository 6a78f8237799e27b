#pragma once
// The 8-bit display of scenes 2 and 3 on memory surfaces, for the scene benchmarks.
#include "backends/emulated/emulated_display.h"
#include "backends/text/rasteriser.h"
#include "display/colour_tables.h"
#include "display/display.h"

namespace bench {

struct EightBitScreen {
  EightBitScreen() { opened = display.reopen(platform::WindowHandle{1}, 8).succeeded(); }
  backends::text::Rasteriser rasteriser;
  backends::emulated::EmulatedDisplay device{rasteriser};
  display::ColourTables colour_tables;
  display::Display display{device, colour_tables};
  bool opened = false;
};

}  // namespace bench

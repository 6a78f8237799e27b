#pragma once
// The 8-bit display of scenes 2 and 3 on memory surfaces, for the scene benchmarks.
#include "backends/direct_draw/direct_draw_screen.h"
#include "backends/emulated/emulated_display.h"
#include "backends/text/rasteriser.h"
#include "display/colour_tables.h"
#include "display/display.h"

namespace bench {

struct EightBitScreen final : private platform::OpeningRefusal {
  EightBitScreen() { opened = display.reopen(platform::WindowHandle{1}, 8, *this); }
  backends::text::Rasteriser rasteriser;
  backends::emulated::EmulatedDisplay device{rasteriser};
  backends::DirectDrawScreen screen{device, device};
  display::ColourTables colour_tables;
  display::Display display{screen, colour_tables};
  bool opened = false;

 private:
  void on_display_failure() override {}
};

}  // namespace bench

#pragma once
// The 8-bit display of scenes 2 and 3 on the memory screen, for the scene benchmarks.
#include "backends/memory/memory_screen.h"
#include "backends/text/rasteriser.h"
#include "display/colour_tables.h"
#include "display/display.h"

namespace bench {

struct EightBitScreen final : private platform::OpeningRefusal {
  EightBitScreen() { opened = display.reopen(8, *this); }
  backends::text::Rasteriser rasteriser;
  backends::memory::MemoryScreen screen{rasteriser};
  display::ColourTables colour_tables;
  display::Display display{screen, colour_tables};
  bool opened = false;

 private:
  void on_display_failure() override {}
};

}  // namespace bench

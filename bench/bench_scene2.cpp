// One whole scene-2 frame with its 101 blobs: light, height field, relief under the lock of
// the back buffer, blob moves. Target: median under 0.4 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/colour_tables.h"
#include "display/display.h"
#include "effects/random.h"
#include "effects/scene2.h"
#include "platform/memory/memory_display.h"
#include "platform/text/rasteriser.h"

namespace {

struct Screen final : display::DisplayFailureHandler {
  Screen() {
    display.display_bit_depth = 8;
    opened = display.open_display(platform::WindowHandle{1}, 2, *this);
  }
  void on_display_failure() override {}
  platform::text::Rasteriser rasteriser;
  platform::memory::MemoryDisplay device{rasteriser};
  display::ColourTables colour_tables;
  display::Display display{device, colour_tables};
  bool opened = false;
};

void BM_Scene2Frame(benchmark::State& state) {
  auto screen = std::make_unique<Screen>();
  if (!screen->opened) {
    state.SkipWithError("display did not open");
    return;
  }
  auto scene = std::make_unique<effects::Scene2>();
  effects::Random random;
  random.seed(2002);
  scene->start_scene2(random);
  for (auto _ : state) {
    scene->scene2_frame(screen->display, true);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scene2Frame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_Scene2HeightField(benchmark::State& state) {
  auto scene = std::make_unique<effects::Scene2>();
  effects::Random random;
  random.seed(2002);
  scene->start_scene2(random);
  for (auto _ : state) {
    scene->build_height_field();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scene2HeightField)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// One scene-3 frame: clear, the 48 x 30 emblem dots and the 207 x 10 banner dots, with the
// banner on the screen. Target: median under 0.05 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/scene3.h"
#include "eight_bit_screen.h"
#include "tests/effects/test_access.h"

namespace {

using Screen = bench::EightBitScreen;

void BM_Scene3Frame(benchmark::State& state) {
  auto screen = std::make_unique<Screen>();
  if (!screen->opened) {
    state.SkipWithError("display did not open");
    return;
  }
  effects::Scene3 scene;
  scene.start();
  for (auto _ : state) {
    // Keep the banner across the screen and the timeline before its end.
    effects::TestAccess::move_banner_to(scene, 0);
    benchmark::DoNotOptimize(scene.frame(screen->display));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scene3Frame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

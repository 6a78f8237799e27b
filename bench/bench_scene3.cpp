// One scene-3 frame: clear, the 48 x 30 emblem dots and the 207 x 10 banner dots, each
// picture under one lock of the back buffer. Target: median under 0.05 ms.
// The frames are those of the scene's whole course, the banner coming in, crossing and
// leaving, then the emblem sinking; every dot is worked out wherever it falls. Starting the
// scene again at its end is not counted.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/scene3.h"
#include "eight_bit_screen.h"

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
    if (scene.frame(screen->display).scene_over) {
      state.PauseTiming();
      scene.start();
      state.ResumeTiming();
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scene3Frame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

// One whole scene-2 frame with its 101 blobs: light, height field, relief under the lock of
// the back buffer, blob moves. Target: median under 0.4 ms.
// The height field alone is not split out any more: the scene builds it only inside frame(),
// and reaching it apart would take a way into the scene that exists only for measuring.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/random.h"
#include "effects/scene2.h"
#include "eight_bit_screen.h"

namespace {

using Screen = bench::EightBitScreen;

void BM_Scene2Frame(benchmark::State& state) {
  auto screen = std::make_unique<Screen>();
  if (!screen->opened) {
    state.SkipWithError("display did not open");
    return;
  }
  auto scene = std::make_unique<effects::Scene2>();
  effects::Random random;
  random.seed(2002);
  scene->start(random);
  scene->start_light_motion();
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene->frame(screen->display));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scene2Frame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

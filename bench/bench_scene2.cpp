// One whole scene-2 frame with its 101 blobs: light, height field, relief under the lock of
// the back buffer, blob moves. Target: median under 0.4 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "eight_bit_screen.h"
#include "effects/random.h"
#include "effects/scene2.h"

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

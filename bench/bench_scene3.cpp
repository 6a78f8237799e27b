// One scene-3 frame: clear, the 48 x 30 emblem dots and the 207 x 10 banner dots, with the
// banner on the screen. Target: median under 0.05 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "eight_bit_screen.h"
#include "effects/scene3.h"
#include "music/mixer.h"
#include "music/song.h"
#include "music/updater.h"

namespace {

using Screen = bench::EightBitScreen;

void BM_Scene3Frame(benchmark::State& state) {
  auto screen = std::make_unique<Screen>();
  if (!screen->opened) {
    state.SkipWithError("display did not open");
    return;
  }
  music::Song song;
  music::Mixer mixer{song};
  music::Updater sequencer{song, mixer};
  effects::Scene3 scene;
  scene.start_scene3();
  std::uint8_t scene_number = 3;
  for (auto _ : state) {
    // Keep the banner across the screen and the timeline before its end.
    scene.banner_left = 0;
    scene.emblem_frame(screen->display, sequencer, scene_number);
    scene.banner_frame(screen->display);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scene3Frame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

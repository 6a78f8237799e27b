// One scene-3 frame: clear, the 48 x 30 emblem dots and the 207 x 10 banner dots, each
// picture under one lock of the back buffer, with the banner across the whole screen and the
// emblem at its top. Target: median under 0.05 ms.
// Only the frames of the scene's course that show that are timed: the banner comes in from
// the right for the first frames and is wider than the screen for the next ones. Starting
// the scene and running it up to there are not counted.
#include <benchmark/benchmark.h>

#include <memory>

#include "effects/scene3.h"
#include "eight_bit_screen.h"
#include "platform/display_mode.h"

namespace {

using Screen = bench::EightBitScreen;

// The banner starts 400 pixels in and moves one to the left a frame; its dots are 2 pixels
// apart, so it covers the screen from its frame 400 until its left edge is 414 - 320 pixels
// out on the left.
constexpr int frames_coming_in = 400;
constexpr int frames_across = 2 * effects::Scene3::banner_columns - platform::screen_width;

void BM_Scene3Frame(benchmark::State& state) {
  auto screen = std::make_unique<Screen>();
  if (!screen->opened) {
    state.SkipWithError("display did not open");
    return;
  }
  effects::Scene3 scene;
  int frames_left = 0;
  for (auto _ : state) {
    if (frames_left == 0) {
      state.PauseTiming();
      scene.start();
      for (int frame = 0; frame < frames_coming_in; ++frame) benchmark::DoNotOptimize(scene.frame(screen->display));
      frames_left = frames_across;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(scene.frame(screen->display));
    --frames_left;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scene3Frame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

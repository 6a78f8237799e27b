// Scene 1 per frame through its public face: the whole frame on a 16-bit memory screen,
// also as a multiple of a plain fill of the same back buffer measured in the same run.
// Counted in the time: the background and the balls with their moves and sort, and the two
// locks and unlocks of the back buffer that each frame takes. Not counted: presenting, and
// starting a fresh scene when the choreography has run its course.
// The background alone, the balls alone and a one-lookup-per-pixel background are not split
// out any more: the scene draws them only inside frame(), and reaching them apart would take
// a way into the scene that exists only for measuring.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

#include "backends/memory/memory_screen.h"
#include "backends/text/rasteriser.h"
#include "display/colour_tables.h"
#include "display/display.h"
#include "effects/scene1.h"
#include "platform/display_mode.h"

namespace {

using platform::screen_height;
using platform::screen_width;

// The screen's 16-bit pixels in rows padded to 704 bytes, as a surface may have them.
constexpr int row_padding = 704 - 2 * screen_width;

struct Fixture final : private platform::OpeningRefusal {
  Fixture() {
    opened = display.open_display(*this);
    restart();
  }
  // A fresh scene, as the show builds it: the choreography runs once, so the bench starts
  // over from here whenever it ends and so meets every phase.
  void restart() {
    scene = std::make_unique<effects::Scene1>();
    scene->build_tunnel_map();
    scene->start();
  }

  backends::text::Rasteriser rasteriser;
  display::ColourTables colour_tables;
  backends::memory::MemoryScreen screen{rasteriser, row_padding};
  display::Display display{screen, colour_tables};
  bool opened = false;
  std::unique_ptr<effects::Scene1> scene;

 private:
  void on_display_failure() override {}
};

// Every pixel of the locked back buffer written one at a time.
void plain_fill(display::Display& display, std::uint16_t value) {
  if (!display.lock_frame_buffer()) return;
  const display::FrameBuffer& frame = display.frame_buffer();
  for (int y = 0; y < screen_height; ++y) {
    auto* row = frame.base + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    for (int x = 0; x < screen_width; ++x) std::memcpy(row + 2 * x, &value, 2);
  }
  display.unlock_frame_buffer();
  benchmark::ClobberMemory();
}

// Processor time, so that the ratio holds up on a machine shared with other work.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Median of a few timed batches of plain fills, in seconds per fill.
double fill_seconds(Fixture& f) {
  std::vector<double> batches;
  for (int batch = 0; batch < 9; ++batch) {
    const double start = cpu_seconds();
    for (int n = 0; n < 500; ++n) plain_fill(f.display, static_cast<std::uint16_t>(n));
    batches.push_back((cpu_seconds() - start) / 500);
  }
  std::nth_element(batches.begin(), batches.begin() + 4, batches.end());
  return batches[4];
}

void BM_Scene1Frame(benchmark::State& state) {
  Fixture f;
  if (!f.opened) {
    state.SkipWithError("display did not open");
    return;
  }
  const double fill = fill_seconds(f);
  double untimed = 0;
  const double start = cpu_seconds();
  for (auto _ : state) {
    if (f.scene->frame(f.display).scene_over) {
      state.PauseTiming();
      const double restart_start = cpu_seconds();
      f.restart();
      untimed += cpu_seconds() - restart_start;
      state.ResumeTiming();
    }
    benchmark::ClobberMemory();
  }
  const double each = (cpu_seconds() - start - untimed) / static_cast<double>(state.iterations());
  state.counters["fill_us"] = fill * 1e6;
  state.counters["x_fill"] = each / fill;
}
BENCHMARK(BM_Scene1Frame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

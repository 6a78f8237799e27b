// Scene 1 per frame: the whole frame, the background and the balls, each part also as a
// multiple of a plain fill of the same surface measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/scene1.h"
#include "platform/display_mode.h"
#include "tests/effects/test_access.h"

namespace {

using platform::screen_height;
using platform::screen_width;
using effects::TestAccess;

// The screen's 16-bit pixels in padded rows of 704 bytes, as a surface may have them.
constexpr int pitch = 704;

struct Fixture {
  Fixture() : bytes(static_cast<std::size_t>(pitch) * screen_height), scene(std::make_unique<effects::Scene1>()),
              colours(std::make_unique<display::ColourTables>()) {
    colours->build_for_format(platform::rgb565_format());
    scene->build_tunnel_map();
    scene->start();
    start_balls = TestAccess::balls(*scene);
  }
  display::FrameBuffer frame() { return {bytes.data(), pitch}; }

  // Balls of the running choreography; it starts over once complete, so every phase is met.
  void next_balls() {
    if (TestAccess::update_balls(*scene, TestAccess::ball_angle(*scene))) {
      TestAccess::balls(*scene) = start_balls;
      TestAccess::restart_choreography(*scene);
    }
    TestAccess::advance_ball_angle(*scene);
  }

  std::vector<std::uint8_t> bytes;
  std::unique_ptr<effects::Scene1> scene;
  std::unique_ptr<display::ColourTables> colours;
  std::unique_ptr<effects::TunnelMap> map;  // for the plain lookup only
  std::array<effects::Ball, 27> start_balls{};
};

void plain_fill(const display::FrameBuffer& frame, std::uint16_t value) {
  for (int y = 0; y < screen_height; ++y) {
    auto* row = frame.base + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    for (int x = 0; x < screen_width; ++x) std::memcpy(row + 2 * x, &value, 2);
  }
  benchmark::ClobberMemory();
}

// Processor time, so that the ratios hold up on a machine shared with other work.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Median of a few timed batches of plain fills, in seconds per fill.
double fill_seconds(Fixture& f) {
  std::vector<double> batches;
  for (int batch = 0; batch < 9; ++batch) {
    const double start = cpu_seconds();
    for (int n = 0; n < 500; ++n) plain_fill(f.frame(), static_cast<std::uint16_t>(n));
    batches.push_back((cpu_seconds() - start) / 500);
  }
  std::nth_element(batches.begin(), batches.begin() + 4, batches.end());
  return batches[4];
}

// Seconds per iteration of the loop just run, and that time as a multiple of a plain fill.
template <typename Body>
void run_against_fill(benchmark::State& state, Fixture& f, Body body) {
  const double fill = fill_seconds(f);
  const double start = cpu_seconds();
  for (auto _ : state) {
    body();
    benchmark::DoNotOptimize(f.bytes.data());
    benchmark::ClobberMemory();
  }
  const double each = (cpu_seconds() - start) / static_cast<double>(state.iterations());
  state.counters["fill_us"] = fill * 1e6;
  state.counters["x_fill"] = each / fill;
}

void BM_Scene1Frame(benchmark::State& state) {
  Fixture f;
  run_against_fill(state, f, [&] {
    TestAccess::draw_tunnel_background(*f.scene, f.frame(), *f.colours);
    TestAccess::advance_tunnel(*f.scene);
    f.next_balls();
    TestAccess::draw_balls(*f.scene, f.frame(), *f.colours);
  });
}
BENCHMARK(BM_Scene1Frame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Scene1Background(benchmark::State& state) {
  Fixture f;
  run_against_fill(state, f, [&] {
    TestAccess::draw_tunnel_background(*f.scene, f.frame(), *f.colours);
    TestAccess::advance_tunnel(*f.scene);
  });
}
BENCHMARK(BM_Scene1Background)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Scene1Balls(benchmark::State& state) {
  Fixture f;
  run_against_fill(state, f, [&] {
    f.next_balls();
    TestAccess::draw_balls(*f.scene, f.frame(), *f.colours);
  });
}
BENCHMARK(BM_Scene1Balls)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// For comparison: the background as one lookup per pixel straight from the two map arrays.
void BM_Scene1BackgroundPlainLookup(benchmark::State& state) {
  Fixture f;
  f.map = std::make_unique<effects::TunnelMap>();
  effects::build_tunnel_map(*f.map);
  run_against_fill(state, f, [&] {
    const auto& map = *f.map;
    const auto& texture = f.colours->background_texture();
    for (int y = 0; y < screen_height; ++y) {
      auto* row = f.bytes.data() + static_cast<std::ptrdiff_t>(y) * pitch;
      for (int x = 0; x < screen_width; ++x) {
        const auto at = static_cast<std::size_t>(y * screen_width + x);
        const auto r = static_cast<std::size_t>((map.angle[at] + TestAccess::angle_offset(*f.scene)) % 256);
        const auto c = static_cast<std::size_t>((map.depth[at] + TestAccess::depth_offset(*f.scene)) % 256);
        const auto pixel = static_cast<std::uint16_t>(texture[r * 256 + c]);
        std::memcpy(row + 2 * x, &pixel, 2);
      }
    }
    TestAccess::advance_tunnel(*f.scene);
  });
}
BENCHMARK(BM_Scene1BackgroundPlainLookup)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

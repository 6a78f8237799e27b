// How long each precomputed table takes to build. Targets: every builder under 5 ms, all
// of them together under 10 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/colour_tables.h"
#include "effects/tables.h"
#include "platform/display_mode.h"

namespace {

template <class Table, class Build>
void run(benchmark::State& state, Build build) {
  // The table is allocated once, before the loop, so only the build is timed and each pass
  // overwrites the result of the pass before.
  auto table = std::make_unique<Table>();
  for (auto _ : state) {
    build(*table);
    // Handing the pointer to DoNotOptimize makes the table reachable from outside, and
    // ClobberMemory then counts as a read of it. Without the pair the compiler could drop stores
    // that nobody reads.
    benchmark::DoNotOptimize(table.get());
    benchmark::ClobberMemory();
  }
}

void BM_BallSprite(benchmark::State& state) { run<effects::BallSprite>(state, effects::build_ball_sprite); }
void BM_TunnelMap(benchmark::State& state) { run<effects::TunnelMap>(state, effects::build_tunnel_map); }
void BM_BlobKernel(benchmark::State& state) { run<effects::BlobKernel>(state, effects::build_blob_kernel); }
void BM_WaveTables(benchmark::State& state) { run<effects::WaveTables>(state, effects::build_wave_tables); }

void BM_ColourTables(benchmark::State& state) {
  // The arithmetic argument is left at its default here, so this measures long double where that
  // is the extended format and the software path elsewhere.
  run<display::ColourTables>(state, [](display::ColourTables& t) { t.build_for_format(platform::rgb565_format()); });
}

// What a target without an x87 long double runs instead.
void BM_ColourTablesSoftware(benchmark::State& state) {
  run<display::ColourTables>(state, [](display::ColourTables& t) {
    t.build_for_format(platform::rgb565_format(), display::ExtendedArithmetic::software);
  });
}

// One iteration builds the five tables one after another into storage allocated up front, so the
// reported time is their sum, with the colour table in its default arithmetic.
void BM_AllTables(benchmark::State& state) {
  auto sprite = std::make_unique<effects::BallSprite>();
  auto tunnel = std::make_unique<effects::TunnelMap>();
  auto kernel = std::make_unique<effects::BlobKernel>();
  auto waves = std::make_unique<effects::WaveTables>();
  auto colours = std::make_unique<display::ColourTables>();
  for (auto _ : state) {
    effects::build_ball_sprite(*sprite);
    effects::build_tunnel_map(*tunnel);
    effects::build_blob_kernel(*kernel);
    effects::build_wave_tables(*waves);
    colours->build_for_format(platform::rgb565_format());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_BallSprite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TunnelMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobKernel)->Unit(benchmark::kMillisecond);
// Reported in microseconds, unlike the other tables here, so mind the unit when comparing rows.
BENCHMARK(BM_WaveTables)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourTablesSoftware)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

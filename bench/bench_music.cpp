// The music player's costs. Targets: mix_buffer under 5 us with 4 sounding voices and under
// 20 us with 16; the 60 s render of the show's tune at least 3 times as fast as libxmp
// rendering the same module at 22050 Hz, mono, unsigned 8-bit, nearest neighbour, as a
// ProTracker module (compare the realtime_x counters of BM_RenderTune and
// BM_LibxmpRenderTune). libxmp is timed only once both render the tune equally loud: a
// quieter rendering would be a different song, cheaper to mix.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "music/loadermod.h"
#include "music/mixer.h"
#include "music/song.h"
#include "music/updater.h"
#include "platform/resources.h"

#ifdef INTRO_HAVE_LIBXMP
#include <xmp.h>
#endif

namespace {

constexpr double render_seconds = 60.0;
constexpr int render_buffers = static_cast<int>(render_seconds * music::mixing_rate / music::buffer_samples + 0.999);

// A looping sample long enough that no voice wraps in the measured stretch more than it
// would in a tune.
void fill_looping_sample(music::Song& song) {
  music::SampleSlot& slot = song.slot(1);
  for (int i = 0; i < 8000; ++i) slot.data[i] = static_cast<std::int8_t>((i * 37) % 200 - 100);
  slot.length = 8000;
  slot.loop_start = 2000;
  slot.loop_length = 6000;
  slot.present = 1;
}

void BM_MixBuffer(benchmark::State& state) {
  auto song = std::make_unique<music::Song>();
  fill_looping_sample(*song);
  music::Mixer mixer{*song};
  const int voices = static_cast<int>(state.range(0));
  const std::uint16_t periods[] = {856, 428, 214, 113, 640, 320, 170, 508};
  for (int c = 1; c <= voices; ++c) {
    mixer.trigger_note(static_cast<std::uint8_t>(c), 1, periods[(c - 1) % 8]);
  }
  std::array<std::uint8_t, music::buffer_samples> out{};
  for (auto _ : state) {
    mixer.mix_buffer(out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MixBuffer)->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_SequencerTickPlayingARow(benchmark::State& state) {
  auto song = std::make_unique<music::Song>();
  fill_looping_sample(*song);
  song->set_order(1, music::OrderTable{});
  for (int r = 1; r <= 64; ++r) {
    song->store_cell(1, 1, r, music::PatternCell{1, 428, 0, 0});
    song->store_cell(1, 2, r, music::PatternCell{1, 214, 10, 0x02});
    song->store_cell(1, 3, r, music::PatternCell{0, 856, 1, 1});
    song->store_cell(1, 4, r, music::PatternCell{1, 320, 15, 0});  // speed 0: a row every tick
  }
  music::Mixer mixer{*song};
  music::Updater updater{*song, mixer};
  updater.go_to_position(1);
  updater.start_playback(1);
  updater.sequencer_tick();
  updater.sequencer_tick();  // the first row sets speed 0
  // A row played starts channel 1's note again from the start of its sample, so after some
  // mixing one more tick must leave that voice at position 0.
  std::array<std::uint8_t, music::buffer_samples> out{};
  for (int tick = 0; tick < 3; ++tick) {
    mixer.mix_buffer(out);
    updater.sequencer_tick();
    if (mixer.channel(1).position != 0) {
      state.SkipWithError("rows would not be played on every tick");
      return;
    }
  }
  for (auto _ : state) {
    updater.sequencer_tick();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SequencerTickPlayingARow);

// The show's tune.
std::unique_ptr<music::Song> load_tune() {
  auto song = std::make_unique<music::Song>();
  if (music::load_module(*song, resources::embedded_module()) != music::LoadStatus::loaded) return nullptr;
  return song;
}

void set_realtime_counter(benchmark::State& state) {
  state.counters["realtime_x"] =
      benchmark::Counter(render_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The loudness of a rendering: the root mean square of its samples about silence (128).
double loudness(const std::vector<std::uint8_t>& bytes) {
  double sum = 0;
  for (const std::uint8_t b : bytes) sum += (b - 128.0) * (b - 128.0);
  return bytes.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(bytes.size()));
}

// The first 60 s of the tune as the show plays it.
std::vector<std::uint8_t> render_tune(const music::Song& song) {
  std::vector<std::uint8_t> all(static_cast<std::size_t>(render_buffers) * music::buffer_samples);
  music::Mixer mixer{song};
  music::Updater updater{song, mixer};
  updater.go_to_position(1);
  updater.start_playback(1);
  for (int b = 0; b < render_buffers; ++b) {
    mixer.mix_buffer(std::span<std::uint8_t, music::buffer_samples>(
        all.data() + static_cast<std::size_t>(b) * music::buffer_samples, music::buffer_samples));
    updater.sequencer_tick();
  }
  return all;
}

void BM_RenderTune(benchmark::State& state) {
  std::unique_ptr<music::Song> song = load_tune();
  if (!song) {
    state.SkipWithError("the tune did not load");
    return;
  }
  std::array<std::uint8_t, music::buffer_samples> out{};
  std::uint64_t sum = 0;
  for (auto _ : state) {
    music::Mixer mixer{*song};
    music::Updater updater{*song, mixer};
    updater.go_to_position(1);
    updater.start_playback(1);
    for (int b = 0; b < render_buffers; ++b) {
      mixer.mix_buffer(out);
      updater.sequencer_tick();
      sum += out[static_cast<std::size_t>(b) % out.size()];
    }
  }
  benchmark::DoNotOptimize(sum);
  set_realtime_counter(state);
  state.counters["rms"] = loudness(render_tune(*song));
}
BENCHMARK(BM_RenderTune)->Unit(benchmark::kMillisecond);

#ifdef INTRO_HAVE_LIBXMP
// How far apart the two renderings' loudness may lie, as a fraction of the mixer's.
constexpr double loudness_tolerance = 0.2;

// libxmp set to play as the mixer does: 22050 Hz, mono, unsigned 8-bit, nearest neighbour,
// and the tune read as a ProTracker module. In its automatic mode libxmp takes the tune for
// another tracker's and renders it almost silent.
bool start_libxmp(xmp_context ctx) {
  return xmp_start_player(ctx, music::mixing_rate, XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED | XMP_FORMAT_MONO) == 0 &&
         xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER) == 0 &&
         xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST) == 0;
}

void BM_LibxmpRenderTune(benchmark::State& state) {
  const auto tune = resources::embedded_module();
  std::unique_ptr<music::Song> song = load_tune();
  xmp_context ctx = xmp_create_context();
  if (!song || xmp_load_module_from_memory(ctx, tune.data(), static_cast<long>(tune.size())) != 0) {
    xmp_free_context(ctx);
    state.SkipWithError("the tune did not load");
    return;
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(render_buffers) * music::buffer_samples);
  // Not timed unless both play the same song: as loud as each other.
  bool comparable = start_libxmp(ctx);
  if (comparable) {
    xmp_play_buffer(ctx, out.data(), static_cast<int>(out.size()), 0);
    xmp_end_player(ctx);
    const double theirs = loudness(out);
    const double ours = loudness(render_tune(*song));
    state.counters["rms"] = theirs;
    if (std::fabs(theirs - ours) > loudness_tolerance * ours) {
      comparable = false;
      state.SkipWithError(("libxmp renders the tune at RMS " + std::to_string(theirs) + ", the mixer at " +
                           std::to_string(ours) + ": not the same song")
                              .c_str());
    }
  } else {
    state.SkipWithError("libxmp did not start in ProTracker mode");
  }
  if (comparable) {
    for (auto _ : state) {
      if (!start_libxmp(ctx)) {
        state.SkipWithError("libxmp did not start in ProTracker mode");
        break;
      }
      xmp_play_buffer(ctx, out.data(), static_cast<int>(out.size()), 0);
      xmp_end_player(ctx);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    set_realtime_counter(state);
  }
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}
BENCHMARK(BM_LibxmpRenderTune)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

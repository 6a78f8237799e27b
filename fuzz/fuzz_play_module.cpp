// Arbitrary bytes as a module, and when they load, the song played: a few hundred
// buffers rendered and ticked at every block width the mixer offers. Every width must render
// the same bytes, the song position must stay inside the order table and the patterns, and
// no voice may read outside its own sample (the space past each sample's end is poisoned,
// so the address sanitizer stops any read there, not only reads past the whole store).
#include <sanitizer/asan_interface.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "music/loadermod.h"
#include "music/mixer.h"
#include "music/song.h"
#include "music/updater.h"
#include "tests/music/test_access.h"

namespace {

constexpr int buffers_played = 300;
constexpr std::array<int, 3> block_widths = {1, 16, 32};
// The block loops may fetch a 16-byte window from the last value they use.
constexpr std::int32_t window_slack = 16;

void check(bool condition) {
  if (!condition) std::abort();
}

// Marks what lies past each sample's end as unreadable, or readable again.
void poison_tails(music::Song& song, bool poison) {
  for (int n = 1; n <= music::sample_slots; ++n) {
    const music::SampleSlot& slot = song.slot(n);
    const std::int32_t from = slot.length + window_slack;
    if (from >= music::sample_capacity) continue;
    const std::size_t size = static_cast<std::size_t>(music::sample_capacity - from);
    if (poison) {
      ASAN_POISON_MEMORY_REGION(slot.data + from, size);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(slot.data + from, size);
    }
  }
}

void check_position(const music::Updater& updater) {
  const int position = music::TestAccess::order_position(updater);
  check(position >= 1 && position <= 128);
  const int row = music::TestAccess::row(updater);
  check(row >= 1 && row <= music::rows_per_pattern_fixed);
}

// Plays the loaded song from its start at one block width; returns the effective width.
int play(music::Song& song, int width, std::vector<std::uint8_t>& out) {
  music::Mixer mixer(song, width);
  music::Updater updater(song, mixer);
  updater.go_to_position(1);  // where the show starts a loaded song
  updater.start_playback(1);
  out.resize(std::size_t{buffers_played} * music::buffer_samples);
  for (int b = 0; b < buffers_played; ++b) {
    std::span<std::uint8_t, music::buffer_samples> buffer(
        out.data() + static_cast<std::size_t>(b) * music::buffer_samples, music::buffer_samples);
    mixer.mix_buffer(buffer);
    updater.sequencer_tick();
    check_position(updater);
    for (int c = 1; c <= music::channel_total; ++c) {
      const music::Channel& ch = mixer.channel(c);
      if (ch.active.load() == 0) continue;
      check(ch.sample >= 1 && ch.sample <= music::sample_slots);
      check(song.slot(ch.sample).present == 1);
    }
  }
  return mixer.block_width();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once: the sample capacity alone is 63 MB.
  static music::Song* song = new music::Song();
  static bool poisoned = false;
  static std::vector<std::uint8_t> first, other;

  // The loader writes into the whole capacity of a slot.
  if (poisoned) poison_tails(*song, false);
  poisoned = false;

  music::LoadStatus status = music::LoadStatus::not_opened;
  try {
    status = music::load_module(*song, std::span<const std::uint8_t>(data, size));
  } catch (const music::ReadError&) {
    return 0;
  }
  if (status != music::LoadStatus::loaded) return 0;

  poison_tails(*song, true);
  poisoned = true;

  int last_width = 0;
  for (int width : block_widths) {
    std::vector<std::uint8_t>& out = last_width == 0 ? first : other;
    const int effective = play(*song, width, out);
    if (effective == last_width) continue;  // the processor offers no wider loop
    if (last_width != 0) check(other == first);
    last_width = effective;
  }
  return 0;
}

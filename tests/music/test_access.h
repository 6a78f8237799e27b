#pragma once
// The tests' one way into the player's state: what no file or note would produce, set outright.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "music/audio_output.h"
#include "music/mixer.h"
#include "music/song.h"
#include "music/updater.h"
#include "platform/sound_output.h"

namespace music {

struct TestAccess {
  // A pattern store with one block more past its end in place of the song's, so that a write
  // beyond the store shows in every build, not only under a sanitizer.
  static void add_guard_block(Song& song) {
    constexpr std::size_t cells = std::size_t{pattern_blocks + 1} * cells_per_block;
    void* store = std::calloc(cells, sizeof(PatternCell));
    if (store == nullptr) throw std::bad_alloc();
    song.patterns_.reset(static_cast<PatternCell*>(store));
  }
  // Every byte of the pattern store set, as memory a song before had used may hold it.
  static void soil_pattern_store(Song& song, unsigned char byte) {
    std::memset(static_cast<void*>(song.patterns_.get()), byte,
                std::size_t{pattern_blocks} * cells_per_block * sizeof(PatternCell));
  }
  static void fill_guard_block(Song& song, const PatternCell& cell) {
    PatternCell* guard = song.patterns_.get() + std::size_t{pattern_blocks} * cells_per_block;
    std::fill(guard, guard + cells_per_block, cell);
  }
  static bool guard_block_holds(const Song& song, const PatternCell& cell) {
    const PatternCell* guard = song.patterns_.get() + std::size_t{pattern_blocks} * cells_per_block;
    return std::all_of(guard, guard + cells_per_block, [&](const PatternCell& c) { return c == cell; });
  }

  // Any song position, even a pattern that its order table entry does not name.
  static void set_position(Updater& updater, std::uint16_t position, std::uint8_t pattern,
                           std::uint8_t row) {
    updater.order_position_.store(position, std::memory_order_relaxed);
    updater.current_pattern_.store(pattern, std::memory_order_relaxed);
    updater.row_.store(row, std::memory_order_relaxed);
  }
  static void set_row(Updater& updater, std::uint8_t row) { updater.set_row(row); }
  // Where the song is playing.
  static std::uint16_t order_position(const Updater& updater) {
    return updater.order_position_.load(std::memory_order_relaxed);
  }
  static std::uint8_t current_pattern(const Updater& updater) {
    return updater.current_pattern_.load(std::memory_order_relaxed);
  }
  static std::uint8_t row(const Updater& updater) { return updater.row_.load(std::memory_order_relaxed); }
  // The sequencer's state as its ticks leave it.
  static bool running(const Updater& updater) { return updater.running_.load(std::memory_order_acquire) != 0; }
  static std::uint8_t speed(const Updater& updater) { return updater.speed_.load(std::memory_order_relaxed); }
  static std::uint8_t tick_counter(const Updater& updater) {
    return updater.tick_counter_.load(std::memory_order_relaxed);
  }
  static bool break_pending(const Updater& updater) {
    return updater.break_flag_.load(std::memory_order_relaxed) != 0;
  }
  // The period that channel 1..16 last played or slid to.
  static std::uint16_t period(const Updater& updater, int channel) {
    return updater.periods_[static_cast<std::size_t>(channel - 1)];
  }

  // The output's ring and device as the show would leave them.
  static bool playing(const AudioOutput& output) {
    return output.ring_->playing.load(std::memory_order_acquire) != 0;
  }
  static bool device_open(const AudioOutput& output) { return output.device_open_ != 0; }
  // The last failure it noted (3: a buffer not ready, 4: a queue refused), 0 for none.
  static std::uint8_t status(const AudioOutput& output) {
    return output.ring_->status.load(std::memory_order_relaxed);
  }
  static const std::uint8_t* buffer(const AudioOutput& output, int number) {
    return output.ring_->buffers[static_cast<std::size_t>(number - 1)].data();
  }

  // A voice's step and place in its sample, where no note gives them.
  static void set_step(Mixer& mixer, int channel, std::uint32_t step) { mixer.voice(channel).step = step; }
  static void set_place(Mixer& mixer, int channel, std::int32_t position, std::uint32_t fraction) {
    Channel& voice = mixer.voice(channel);
    voice.position = position;
    voice.fraction = fraction;
  }
};

}  // namespace music

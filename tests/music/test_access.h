#pragma once
// The tests' one way into the player's state: what no file or note would produce, set outright.
#include <atomic>
#include <cstdint>

#include "music/mixer.h"
#include "music/song.h"

namespace music {

struct TestAccess {
  // Any song position, even a pattern that its order table entry does not name.
  static void set_position(Song& song, std::uint16_t position, std::uint8_t pattern,
                           std::uint8_t row) {
    song.order_position_.store(position, std::memory_order_relaxed);
    song.current_pattern_.store(pattern, std::memory_order_relaxed);
    song.row_.store(row, std::memory_order_relaxed);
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

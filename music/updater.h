#pragma once
// The tick sequencer: plays the song's rows on the mixer's channels, one tick per buffer.
#include <array>
#include <atomic>
#include <cstdint>

#include "music/mixer.h"
#include "music/song.h"

namespace music {

class Updater {
 public:
  Updater(Song& song, Mixer& mixer) : song_(song), mixer_(mixer) {}

  void start_playback(std::uint8_t loop);  // main thread
  void stop_playback();                    // main thread, any number of times
  void sequencer_tick();                   // audio thread


 private:
  friend struct TestAccess;
  int played_channels() const;
  void silence_channels();
  void play_row();
  void apply_note(int c, const PatternCell& cell);
  void apply_effect(int c, const PatternCell& cell);
  void advance_row();
  std::uint16_t& period_of(int channel) { return periods_[static_cast<std::size_t>(channel - 1)]; }

  Song& song_;
  Mixer& mixer_;
  std::atomic<std::uint8_t> running_{0};
  std::atomic<std::uint8_t> tick_counter_{0};
  std::atomic<std::uint8_t> speed_{6};
  std::atomic<std::uint8_t> break_flag_{1};
  std::atomic<std::uint8_t> loop_flag_{1};
  // The period that each channel last played or slid to: what the period slides start from.
  std::array<std::uint16_t, channel_total> periods_{};  // audio thread only
};

}  // namespace music

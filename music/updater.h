#pragma once
// The tick sequencer: plays the song's rows on the mixer's voices, one tick per buffer.
#include <array>
#include <atomic>
#include <cstdint>

#include "music/mixer.h"
#include "music/song.h"

namespace music {

class Updater {
 public:
  Updater(const Song& song, Voices& voices) : song_(song), voices_(voices) {}

  // Order position 1..128 (and the pattern block its order table entry names), at row 1:
  // where the next start of playback begins. Main thread, while stopped.
  void go_to_position(std::uint16_t position);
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
  void set_position(std::uint16_t position);
  void set_row(std::uint8_t row_number) { row_.store(row_number, std::memory_order_relaxed); }
  std::uint16_t& period_of(int channel) { return periods_[static_cast<std::size_t>(channel - 1)]; }

  const Song& song_;
  Voices& voices_;
  // The song position: written by the ticks on the audio thread, and on the main thread only
  // while the running flag is clear. The order position counts from 1, the row from 1 to 64.
  std::atomic<std::uint16_t> order_position_{1};
  std::atomic<std::uint8_t> current_pattern_{1};
  std::atomic<std::uint8_t> row_{0};
  std::atomic<std::uint8_t> running_{0};
  std::atomic<std::uint8_t> tick_counter_{0};
  std::atomic<std::uint8_t> speed_{6};
  std::atomic<std::uint8_t> break_flag_{1};
  std::atomic<std::uint8_t> loop_flag_{1};
  // The period that each channel last played or slid to: what the period slides start from.
  std::array<std::uint16_t, channel_total> periods_{};  // audio thread only
};

}  // namespace music

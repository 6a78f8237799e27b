#pragma once
// The 16 voices of the player and the integer mixer that renders them.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "music/song.h"
#include "platform/sound_output.h"

namespace music {

inline constexpr int channel_total = 16;
inline constexpr int buffer_samples = 1024;
// The output: unsigned 8-bit mono samples, 128 for silence, at this rate.
inline constexpr std::uint32_t mixing_rate = platform::show_sample_rate;

// One voice. The mixer keeps its 16 and shows them read-only; the sequencer moves them only
// through the mixer's operations.
struct Channel {
  std::atomic<std::uint8_t> active{0};  // cleared from the main thread by start/stop_playback
  std::uint8_t volume = 0;
  std::int32_t loop_start = 0;
  std::int32_t loop_length = 0;
  std::uint8_t sample = 0;
  std::uint32_t step = 0;
  std::int32_t position = 0;
  std::uint32_t fraction = 0;
};

// 16.16 advance per output sample for an Amiga period (0 for period 0).
std::uint32_t step_for_period(std::uint16_t period);

// One accumulator entry as an output byte: the quotient by 65536, truncated toward zero,
// clamped to -128..127 (a wrapped quotient turns a loud passage into noise), plus 128. The
// vector loops (mix_vector.h) convert whole blocks; this converts the rest, and everything
// where there are none.
inline std::uint8_t output_byte(std::int32_t accumulated) {
  return static_cast<std::uint8_t>(std::clamp<std::int32_t>(accumulated / 65536, -128, 127) + 128);
}

// What the sequencer does to the voices, channel 1..16: all it asks of the mixer, so that the
// two meet at these few calls (and a test can stand between them).
class Voices {
 public:
  virtual void trigger_note(std::uint8_t channel_number, std::uint8_t sample, std::uint16_t period) = 0;
  virtual void restart_note(int channel_number, std::uint16_t period) = 0;  // its sample from the start, at period
  virtual void set_period(int channel_number, std::uint16_t period) = 0;    // period 0 has no pitch: kept as it was
  virtual void set_volume(int channel_number, std::uint8_t volume) = 0;
  virtual void silence(int channel_number) = 0;
  virtual std::uint8_t volume(int channel_number) const = 0;

 protected:
  ~Voices() = default;
};

class Mixer final : public Voices {
 public:
  // Output samples mixed per pass of the voice loop: the widest of 32, 16 or 1 that the
  // processor runs (mix_vector.h), no more than block_width. Every width renders the same
  // bytes; wider is faster. Tests and the fuzzer pass a width to compare them.
  explicit Mixer(const Song& song, int block_width = 32);

  int block_width() const { return block_width_; }
  // Channel 1..16.
  const Channel& channel(int number) const { return channels_[static_cast<std::size_t>(number - 1)]; }

  // The sequencer's calls (Voices).
  void trigger_note(std::uint8_t channel_number, std::uint8_t sample, std::uint16_t period) override;
  void restart_note(int channel_number, std::uint16_t period) override;
  void set_period(int channel_number, std::uint16_t period) override;
  void set_volume(int channel_number, std::uint8_t volume) override;
  void silence(int channel_number) override;
  std::uint8_t volume(int channel_number) const override { return channel(channel_number).volume; }

  // Renders 1024 unsigned 8-bit samples into out.
  void mix_buffer(std::span<std::uint8_t, buffer_samples> out);

  static constexpr std::uint8_t default_volume = 63;  // of every channel, set by each note
  static constexpr std::uint8_t mix_gain = 4;
  static constexpr std::uint8_t master_volume = 63;

 private:
  friend struct TestAccess;
  Channel& voice(int number) { return channels_[static_cast<std::size_t>(number - 1)]; }
  void mix_voice(Channel& ch);

  const Song& song_;
  std::array<Channel, channel_total> channels_{};
  std::array<std::int32_t, buffer_samples> accumulator_{};
  // volume x mix gain x master volume, looked up so that the voice loop multiplies once.
  std::array<std::int32_t, 256> volume_scale_{};
  int block_width_ = 1;
};

}  // namespace music

#pragma once
// The 16 voices of the player and the integer mixer that renders them.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "music/song.h"

// x86 builds mix with a 16-samples-at-a-time loop when the processor has SSSE3.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define MUSIC_MIX_SSSE3 1
#else
#define MUSIC_MIX_SSSE3 0
#endif

namespace music {

inline constexpr int channel_total = 16;
inline constexpr int buffer_samples = 1024;

struct Channel {
  std::atomic<std::uint8_t> active{0};  // cleared from the main thread by start/stop_playback
  std::uint8_t volume = 0;
  std::int32_t loop_start = 0;
  std::int32_t loop_length = 0;
  std::int32_t length = 0;
  std::uint8_t sample = 0;
  std::uint32_t step = 0;
  std::int32_t position = 0;
  std::uint32_t fraction = 0;
  std::uint16_t period = 0;
};

// 16.16 advance per output sample for an Amiga period (0 for period 0).
std::uint32_t step_for_period(std::uint16_t period);

class Mixer {
 public:
  explicit Mixer(const Song& song) : song_(song) {
    default_volume.fill(63);
    for (std::size_t v = 0; v < volume_scale_.size(); ++v) {
      volume_scale_[v] = static_cast<std::int32_t>(v) * mix_gain * master_volume;
    }
#if MUSIC_MIX_SSSE3
    __builtin_cpu_init();
    ssse3_ = __builtin_cpu_supports("ssse3") != 0;
#endif
  }

  // Whether mix_buffer may use its block loop; off, it renders the same bytes more slowly.
  void set_block_mixing(bool on) { block_mixing_ = on; }

  // Channel 1..16.
  Channel& channel(int number) { return channels_[static_cast<std::size_t>(number - 1)]; }
  const Channel& channel(int number) const { return channels_[static_cast<std::size_t>(number - 1)]; }

  void trigger_note(std::uint8_t channel_number, std::uint8_t sample, std::uint16_t period);
  // Renders 1024 unsigned 8-bit samples into out.
  void mix_buffer(std::span<std::uint8_t, buffer_samples> out);

  std::array<std::uint8_t, channel_total> default_volume{};
  static constexpr std::uint8_t mix_gain = 4;
  static constexpr std::uint8_t master_volume = 63;

 private:
  void mix_voice(Channel& ch);

  const Song& song_;
  std::array<Channel, channel_total> channels_{};
  std::array<std::int32_t, buffer_samples> accumulator_{};
  // volume x mix gain x master volume, looked up so that the voice loop multiplies once.
  std::array<std::int32_t, 256> volume_scale_{};
  [[maybe_unused]] bool ssse3_ = false;  // what the processor offers
  [[maybe_unused]] bool block_mixing_ = true;
};

}  // namespace music

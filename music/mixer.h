#pragma once
// The 16 voices of the player and the integer mixer that renders them.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "music/song.h"

// x86 builds mix 16 samples at a time when the processor has SSSE3, 32 with AVX2.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define MUSIC_MIX_X86 1
#else
#define MUSIC_MIX_X86 0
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
#if MUSIC_MIX_X86
    __builtin_cpu_init();
    widest_block_ = __builtin_cpu_supports("avx2") ? 32 : __builtin_cpu_supports("ssse3") ? 16 : 1;
#endif
    block_width_ = widest_block_;
  }

  // Output samples that mix_buffer mixes per pass of its voice loop: 32, 16 or 1, no more
  // than the processor allows. Every width renders the same bytes; wider is faster.
  void set_block_width(int samples) { block_width_ = samples < widest_block_ ? samples : widest_block_; }
  int block_width() const { return block_width_; }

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
  int widest_block_ = 1;  // what the processor offers
  int block_width_ = 1;
};

}  // namespace music

#include "music/mixer.h"

#include <algorithm>

namespace music {

namespace {
constexpr std::uint64_t amiga_clock = 3'546'895;
constexpr std::uint64_t mixing_rate = 22'050;
}  // namespace

std::uint32_t step_for_period(std::uint16_t period) {
  if (period == 0) return 0;
  // 64 bits: for periods below 55 the quotient times 65536 no longer fits in 32.
  const std::uint64_t quotient = amiga_clock / period;
  return static_cast<std::uint32_t>((quotient << 16) / mixing_rate);
}

void Mixer::trigger_note(std::uint8_t channel_number, std::uint8_t sample, std::uint16_t period) {
  if (channel_number < 1 || channel_number > channel_total) return;
  if (sample < 1 || sample > sample_slots) return;
  const SampleSlot& slot = song_.slot(sample);
  if (slot.present == 0) return;  // the voice already sounding keeps sounding

  Channel& ch = channel(channel_number);
  ch.volume = default_volume[static_cast<std::size_t>(channel_number - 1)];
  ch.loop_start = slot.loop_start;
  ch.loop_length = slot.loop_length;
  ch.length = slot.length;
  ch.sample = sample;
  ch.step = step_for_period(period);
  ch.position = 0;  // fraction stays: the new note inherits the old voice's phase
  ch.active.store(1, std::memory_order_relaxed);
}

void Mixer::mix_voice(Channel& ch) {
  if (ch.sample < 1 || ch.sample > sample_slots) {  // never started by a note
    ch.active.store(0, std::memory_order_relaxed);
    return;
  }
  const SampleSlot& slot = song_.slot(ch.sample);
  const std::int8_t* const data = slot.data;
  // Unsigned comparisons against the clamped length keep every read inside the slot,
  // whatever a caller left in the loop fields.
  const std::uint32_t end =
      static_cast<std::uint32_t>(std::clamp<std::int32_t>(slot.length, 0, sample_capacity));
  const std::int32_t gain = std::int32_t{ch.volume} * mix_gain * master_volume;
  const std::uint32_t step = ch.step;
  std::int32_t position = ch.position;
  std::uint32_t fraction = ch.fraction;
  std::int32_t* const acc = accumulator_.data();

  // The one hot loop of the player: one voice step per pass, no division, no call.
  // Only the end-of-sample branch leaves the straight path.
  int i = 0;
  while (i < buffer_samples) {
    const std::int32_t p = position;
    fraction = (fraction & 0xFFFFu) + step;
    position += static_cast<std::int32_t>(fraction >> 16);
    if (static_cast<std::uint32_t>(p) < end) {
      acc[i] += gain * data[p] + 1;
      ++i;
      continue;
    }
    // Ran off the end. A one-shot voice ends; so does a loop that starts at or past the
    // end, which could never bring the position back inside the sample.
    if (ch.loop_length == 2 || static_cast<std::uint32_t>(ch.loop_start) >= end) {
      ch.active.store(0, std::memory_order_relaxed);
      break;
    }
    // Wrap: only this pass's position advance is dropped; its fraction stands.
    position = ch.loop_start;
    ch.length = ch.loop_length;
  }
  ch.position = position;
  ch.fraction = fraction;
}

void Mixer::mix_buffer(std::span<std::uint8_t, buffer_samples> out) {
  accumulator_.fill(0);
  for (Channel& ch : channels_) {
    if (ch.active.load(std::memory_order_relaxed) == 0) continue;
    mix_voice(ch);
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Clamped, not wrapped: a wrapped quotient turns a loud passage into noise.
    const std::int32_t q = std::clamp<std::int32_t>(accumulator_[i] / 65536, -128, 127);
    out[i] = static_cast<std::uint8_t>(q + 128);
  }
}

}  // namespace music

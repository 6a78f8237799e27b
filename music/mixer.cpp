#include "music/mixer.h"

#include <algorithm>

#include "music/mix_vector.h"

namespace music {

namespace {
constexpr std::uint64_t amiga_clock = 3'546'895;
}  // namespace

std::uint32_t step_for_period(std::uint16_t period) {
  if (period == 0) return 0;
  // 64 bits: for periods below 55 the quotient times 65536 no longer fits in 32.
  const std::uint64_t quotient = amiga_clock / period;
  return static_cast<std::uint32_t>((quotient << 16) / mixing_rate);
}

Mixer::Mixer(const Song& song, int block_width) : song_(song), block_width_(vector_block_width(block_width)) {
  for (std::size_t v = 0; v < volume_scale_.size(); ++v) {
    volume_scale_[v] = static_cast<std::int32_t>(v) * mix_gain * master_volume;
  }
}

void Mixer::trigger_note(std::uint8_t channel_number, std::uint8_t sample, std::uint16_t period) {
  if (channel_number < 1 || channel_number > channel_total) return;
  if (sample < 1 || sample > sample_slots) return;
  const SampleSlot& slot = song_.slot(sample);
  if (slot.present == 0) return;  // the voice already sounding keeps sounding

  Channel& ch = voice(channel_number);
  ch.volume = default_volume;
  ch.loop_start = slot.loop_start;
  ch.loop_length = slot.loop_length;
  ch.sample = sample;
  ch.step = step_for_period(period);
  ch.position = 0;  // fraction stays: the new note inherits the old voice's phase
  // In the one order that stop_playback's silencing and the tick's check of the running
  // flag share, so a note started while a stop runs is always silenced by one of them.
  ch.active.store(1, std::memory_order_seq_cst);
}

void Mixer::restart_note(int channel_number, std::uint16_t period) {
  Channel& ch = voice(channel_number);
  ch.position = 0;
  ch.step = step_for_period(period);
}

void Mixer::set_period(int channel_number, std::uint16_t period) {
  if (period != 0) voice(channel_number).step = step_for_period(period);
}

void Mixer::set_volume(int channel_number, std::uint8_t volume) { voice(channel_number).volume = volume; }

void Mixer::silence(int channel_number) {
  // In the same order as a note's start, for the same reason (trigger_note).
  voice(channel_number).active.store(0, std::memory_order_seq_cst);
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
  const std::int32_t gain = volume_scale_[ch.volume];
  const std::uint32_t step = ch.step;
  std::int32_t* const acc = accumulator_.data();
  // The vector loops read a little ahead of the values they play.
  const int width = end <= sample_capacity - vector_read_ahead ? block_width_ : 1;

  // The voice's place as one 48.16 number: position above, the fraction's low 16 bits
  // below. Each output sample adds the step to it, so a stretch that stays inside the
  // sample needs no test per sample.
  std::int64_t place = std::int64_t{ch.position} * 65536 + (ch.fraction & 0xFFFFu);
  std::uint32_t fraction = ch.fraction;  // the field as the last step left it, carry included

  int i = 0;
  while (i < buffer_samples) {
    const std::int64_t p = place >> 16;
    if (p >= 0 && static_cast<std::uint64_t>(p) < end) {
      // How many samples fit before the end: the one division of the stretch.
      const auto room = static_cast<std::uint64_t>((std::int64_t{end} << 16) - place);
      int n = buffer_samples - i;
      if (step != 0) n = static_cast<int>(std::min<std::uint64_t>(n, (room + step - 1) / step));
      auto a = static_cast<std::uint64_t>(place);
      std::int32_t* const out = acc + i;
      int k = mix_voice_blocks(width, out, n, a, step, ch.volume, data);
      // The hot loop of the player, which the vector loops run many samples at a time:
      // fetch, scale, add. No test, no division, no call. It also mixes each stretch's rest.
      for (; k < n; ++k) {
        out[k] += gain * data[a >> 16] + 1;
        a += step;
      }
      fraction = static_cast<std::uint32_t>((a - step) & 0xFFFFu) + step;
      place = static_cast<std::int64_t>(a);
      i += n;
      continue;
    }
    // Ran off the end; this step's fraction stands whatever happens next.
    fraction = static_cast<std::uint32_t>(place & 0xFFFF) + step;
    // A one-shot voice ends; so does a loop that starts at or past the end, which could
    // never bring the position back inside the sample.
    if (ch.loop_length == 2 || static_cast<std::uint32_t>(ch.loop_start) >= end) {
      place += step;
      ch.active.store(0, std::memory_order_relaxed);
      break;
    }
    // Wrap: only the position's advance of this step is dropped.
    place = std::int64_t{ch.loop_start} * 65536 + (fraction & 0xFFFFu);
  }
  ch.position = static_cast<std::int32_t>(place >> 16);
  ch.fraction = fraction;
}

void Mixer::mix_buffer(std::span<std::uint8_t, buffer_samples> out) {
  accumulator_.fill(0);
  for (Channel& ch : channels_) {
    if (ch.active.load(std::memory_order_relaxed) == 0) continue;
    mix_voice(ch);
  }
  std::size_t i = convert_blocks(block_width_, accumulator_.data(), out.data(), out.size());
  for (; i < out.size(); ++i) out[i] = output_byte(accumulator_[i]);
}

}  // namespace music

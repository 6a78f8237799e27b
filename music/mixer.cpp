#include "music/mixer.h"

#include <algorithm>

#if MUSIC_MIX_X86
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace music {

namespace {
constexpr std::uint64_t amiga_clock = 3'546'895;
constexpr std::uint64_t mixing_rate = 22'050;

#if MUSIC_MIX_X86
// The voice loop in blocks of B output samples (16 or 8) per byte shuffle: while
// 65535 + (B - 1) x step stays below 16 x 65536, the B values a block plays lie in the 16
// bytes from the first one's index on, so one shuffle of that window fetches them all.
// The result is the same, bit for bit, as the plain loop's. Whole blocks only; returns how
// many samples were mixed and moves place on. The window may reach 15 bytes past the last
// value used, so the caller keeps it inside the slot.
constexpr std::uint32_t max_step_for_block(int b) { return (16u * 65536 - 65536) / static_cast<std::uint32_t>(b - 1); }

template <int B>
__attribute__((target("ssse3"))) int mix_blocks_ssse3(std::int32_t* out, int n, std::uint64_t& place,
                                                    std::uint32_t step, std::uint8_t volume,
                                                    const std::int8_t* data) {
  static_assert(B == 16 || B == 8);
  const auto s = static_cast<int>(step);
  const __m128i k0 = _mm_setr_epi32(0, s, 2 * s, 3 * s);
  const __m128i four = _mm_set1_epi32(4 * s);
  const __m128i k1 = _mm_add_epi32(k0, four);
  const __m128i vol = _mm_set1_epi16(volume);
  // value x volume fits 16 bits; the pairs (that, 1) times (gain, 1) give it x gain + 1.
  const __m128i gain_and_one = _mm_set1_epi32((1 << 16) | (Mixer::mix_gain * Mixer::master_volume));
  const __m128i ones = _mm_set1_epi16(1);
  const std::uint64_t block_advance = std::uint64_t{step} * B;
  std::uint64_t a = place;
  int done = 0;
  for (; done + B <= n; done += B, a += block_advance) {
    const __m128i f = _mm_set1_epi32(static_cast<int>(a & 0xFFFF));
    const __m128i first8 = _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(f, k0), 16),
                                           _mm_srli_epi32(_mm_add_epi32(f, k1), 16));
    __m128i offsets = _mm_packus_epi16(first8, first8);
    if constexpr (B == 16) {
      const __m128i k2 = _mm_add_epi32(k1, four);
      const __m128i k3 = _mm_add_epi32(k2, four);
      offsets = _mm_packus_epi16(first8, _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(f, k2), 16),
                                                         _mm_srli_epi32(_mm_add_epi32(f, k3), 16)));
    }
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (a >> 16)));
    const __m128i b = _mm_shuffle_epi8(window, offsets);
    // Pairs (value x volume, 1) for samples 0-3, 4-7 and, in blocks of 16, 8-11 and 12-15.
    const __m128i lo = _mm_mullo_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8), vol);
    const __m128i hi = _mm_mullo_epi16(_mm_srai_epi16(_mm_unpackhi_epi8(b, b), 8), vol);
    const __m128i pairs[4] = {_mm_unpacklo_epi16(lo, ones), _mm_unpackhi_epi16(lo, ones),
                              _mm_unpacklo_epi16(hi, ones), _mm_unpackhi_epi16(hi, ones)};
    auto* o = reinterpret_cast<__m128i*>(out + done);
    for (int q = 0; q < B / 4; ++q) {
      _mm_storeu_si128(o + q, _mm_add_epi32(_mm_loadu_si128(o + q), _mm_madd_epi16(pairs[q], gain_and_one)));
    }
  }
  place = a;
  return done;
}

// The same with AVX2: two blocks side by side, one in each 128-bit lane.
template <int B>
__attribute__((target("avx2"))) int mix_blocks_avx2(std::int32_t* out, int n, std::uint64_t& place,
                                                  std::uint32_t step, std::uint8_t volume,
                                                  const std::int8_t* data) {
  static_assert(B == 16 || B == 8);
  const auto s = static_cast<int>(step);
  const __m256i k0 = _mm256_setr_epi32(0, s, 2 * s, 3 * s, 0, s, 2 * s, 3 * s);
  const __m256i four = _mm256_set1_epi32(4 * s);
  const __m256i k1 = _mm256_add_epi32(k0, four);
  const __m256i vol = _mm256_set1_epi16(volume);
  const __m256i gain_and_one = _mm256_set1_epi32((1 << 16) | (Mixer::mix_gain * Mixer::master_volume));
  const __m256i ones = _mm256_set1_epi16(1);
  const std::uint64_t block_advance = std::uint64_t{step} * B;
  std::uint64_t a = place;
  int done = 0;
  for (; done + 2 * B <= n; done += 2 * B, a += 2 * block_advance) {
    const std::uint64_t a1 = a + block_advance;
    const __m256i f = _mm256_inserti128_si256(_mm256_set1_epi32(static_cast<int>(a & 0xFFFF)),
                                              _mm_set1_epi32(static_cast<int>(a1 & 0xFFFF)), 1);
    const __m256i first8 = _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(f, k0), 16),
                                              _mm256_srli_epi32(_mm256_add_epi32(f, k1), 16));
    __m256i offsets = _mm256_packus_epi16(first8, first8);
    if constexpr (B == 16) {
      const __m256i k2 = _mm256_add_epi32(k1, four);
      const __m256i k3 = _mm256_add_epi32(k2, four);
      offsets = _mm256_packus_epi16(first8, _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(f, k2), 16),
                                                               _mm256_srli_epi32(_mm256_add_epi32(f, k3), 16)));
    }
    const __m256i window = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (a >> 16)))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (a1 >> 16))), 1);
    const __m256i b = _mm256_shuffle_epi8(window, offsets);
    // Each product holds four samples of the first block in its low lane and four of the
    // second in its high lane; the permutes put them back in order.
    const __m256i lo = _mm256_mullo_epi16(_mm256_srai_epi16(_mm256_unpacklo_epi8(b, b), 8), vol);
    const __m256i p0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(lo, ones), gain_and_one);
    const __m256i p1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(lo, ones), gain_and_one);
    __m256i in_order[4] = {_mm256_permute2x128_si256(p0, p1, 0x20), _mm256_permute2x128_si256(p0, p1, 0x31)};
    if constexpr (B == 16) {
      const __m256i hi = _mm256_mullo_epi16(_mm256_srai_epi16(_mm256_unpackhi_epi8(b, b), 8), vol);
      const __m256i p2 = _mm256_madd_epi16(_mm256_unpacklo_epi16(hi, ones), gain_and_one);
      const __m256i p3 = _mm256_madd_epi16(_mm256_unpackhi_epi16(hi, ones), gain_and_one);
      in_order[1] = _mm256_permute2x128_si256(p2, p3, 0x20);
      in_order[2] = _mm256_permute2x128_si256(p0, p1, 0x31);
      in_order[3] = _mm256_permute2x128_si256(p2, p3, 0x31);
    }
    auto* o = reinterpret_cast<__m256i*>(out + done);
    for (int q = 0; q < B / 4; ++q) {
      _mm256_storeu_si256(o + q, _mm256_add_epi32(_mm256_loadu_si256(o + q), in_order[q]));
    }
  }
  place = a;
  return done;
}

// Mixes whole blocks of B with the widest loop allowed; returns the samples mixed.
template <int B>
int mix_blocks(int width, std::int32_t* out, int n, std::uint64_t& place, std::uint32_t step,
               std::uint8_t volume, const std::int8_t* data) {
  int done = 0;
  if (width >= 32) done = mix_blocks_avx2<B>(out, n, place, step, volume, data);
  if (width >= 16) done += mix_blocks_ssse3<B>(out + done, n - done, place, step, volume, data);
  return done;
}
#endif

#if defined(__SSE2__)
// Accumulator entries to output bytes sixteen at a time: the quotient truncated toward
// zero, then the two saturating packs are exactly the clamp to -128..127. Returns how many
// bytes it wrote (whole blocks only).
std::size_t convert_sse2(const std::int32_t* acc, std::uint8_t* out, std::size_t count) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i q[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i) + k);
      const __m128i toward_zero = _mm_srli_epi32(_mm_srai_epi32(x, 31), 16);  // 65535 if negative
      q[k] = _mm_srai_epi32(_mm_add_epi32(x, toward_zero), 16);
    }
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(bytes, bias));
  }
  return i;
}
#endif

#if MUSIC_MIX_X86
// The same 32 at a time; the packs work lane by lane, so a final permute restores the order.
__attribute__((target("avx2"))) std::size_t convert_avx2(const std::int32_t* acc, std::uint8_t* out,
                                                         std::size_t count) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i q[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i) + k);
      const __m256i toward_zero = _mm256_srli_epi32(_mm256_srai_epi32(x, 31), 16);
      q[k] = _mm256_srai_epi32(_mm256_add_epi32(x, toward_zero), 16);
    }
    const __m256i bytes =
        _mm256_packs_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_xor_si256(_mm256_permutevar8x32_epi32(bytes, order), bias));
  }
  return i;
}
#endif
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
  // In the one order that stop_playback's silencing and the tick's check of the running
  // flag share, so a note started while a stop runs is always silenced by one of them.
  ch.active.store(1, std::memory_order_seq_cst);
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
#if MUSIC_MIX_X86
  const int width = end <= sample_capacity - 16 ? block_width_ : 1;
#endif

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
      int k = 0;
#if MUSIC_MIX_X86
      if (step <= max_step_for_block(16)) k = mix_blocks<16>(width, out, n, a, step, ch.volume, data);
      if (step <= max_step_for_block(8)) k += mix_blocks<8>(width, out + k, n - k, a, step, ch.volume, data);
#endif
      // The hot loop of the player, which the block loops above run many samples at a time:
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
    ch.length = ch.loop_length;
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
  // Clamped, not wrapped: a wrapped quotient turns a loud passage into noise.
  std::size_t i = 0;
#if MUSIC_MIX_X86
  if (block_width_ >= 32) i = convert_avx2(accumulator_.data(), out.data(), out.size());
#endif
#if defined(__SSE2__)
  i += convert_sse2(accumulator_.data() + i, out.data() + i, out.size() - i);
#endif
  for (; i < out.size(); ++i) {
    const std::int32_t q = std::clamp<std::int32_t>(accumulator_[i] / 65536, -128, 127);
    out[i] = static_cast<std::uint8_t>(q + 128);
  }
}

}  // namespace music

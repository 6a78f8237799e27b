#include "music/mix_vector.h"

#include "music/mixer.h"

// x86 builds mix 16 samples at a time when the processor has SSSE3, 32 with AVX2; each
// function carries its own target, so the rest of the program needs no such instructions.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define MUSIC_MIX_X86 1
#include <immintrin.h>
#else
#define MUSIC_MIX_X86 0
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#endif

namespace music {

namespace {
#if MUSIC_MIX_X86
// The mixer's fixed factor, mix gain x master volume.
constexpr int fixed_gain = Mixer::mix_gain * Mixer::master_volume;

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
  const __m128i gain_and_one = _mm_set1_epi32((1 << 16) | fixed_gain);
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
  const __m256i gain_and_one = _mm256_set1_epi32((1 << 16) | fixed_gain);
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

int vector_block_width(int at_most) {
  int widest = 1;
#if MUSIC_MIX_X86
  __builtin_cpu_init();
  widest = __builtin_cpu_supports("avx2") ? 32 : __builtin_cpu_supports("ssse3") ? 16 : 1;
#endif
  return at_most < widest ? at_most : widest;
}

#if MUSIC_MIX_X86
int mix_voice_blocks(int width, std::int32_t* out, int n, std::uint64_t& place, std::uint32_t step,
                     std::uint8_t volume, const std::int8_t* data) {
  int done = 0;
  if (step <= max_step_for_block(16)) done = mix_blocks<16>(width, out, n, place, step, volume, data);
  if (step <= max_step_for_block(8)) done += mix_blocks<8>(width, out + done, n - done, place, step, volume, data);
  return done;
}
#else
int mix_voice_blocks(int, std::int32_t*, int, std::uint64_t&, std::uint32_t, std::uint8_t, const std::int8_t*) {
  return 0;
}
#endif

std::size_t convert_blocks([[maybe_unused]] int width, [[maybe_unused]] const std::int32_t* accumulator,
                           [[maybe_unused]] std::uint8_t* out, [[maybe_unused]] std::size_t count) {
  std::size_t done = 0;
#if MUSIC_MIX_X86
  if (width >= 32) done = convert_avx2(accumulator, out, count);
#endif
#if defined(__SSE2__)
  done += convert_sse2(accumulator + done, out + done, count - done);
#endif
  return done;
}

}  // namespace music

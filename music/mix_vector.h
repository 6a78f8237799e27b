#pragma once
// The mixer's two loops many samples at a time, where the processor has the instructions
// for it (SSSE3 or AVX2 on x86). Each renders exactly what the plain loops in mixer.cpp
// render; elsewhere they mix nothing and the plain loops do all the work.
#include <cstddef>
#include <cstdint>

namespace music {

// Output samples mixed per pass: 32 (AVX2), 16 (SSSE3) or 1 (the plain loop only), the widest
// this processor runs and no wider than at_most.
int vector_block_width(int at_most);

// How much sample data past the last value played a block may load: a voice whose sample
// ends closer than this to the end of its slot is mixed by the plain loop.
inline constexpr std::int32_t vector_read_ahead = 16;

// Adds the next samples of one voice, at most n, to out: value x volume_gain + 1 per sample,
// the value at place >> 16 (place is the voice's 48.16 place, advanced by step per sample).
// Mixes whole blocks of the given width only, every value of which lies before the caller's
// end; returns how many samples it mixed and moves place past them.
int mix_voice_blocks(int width, std::int32_t* out, int n, std::uint64_t& place, std::uint32_t step,
                     std::uint8_t volume, const std::int8_t* data);

// Converts accumulator entries to output bytes in whole blocks (the quotient by 65536,
// truncated toward zero, clamped to -128..127, plus 128); returns how many it converted.
std::size_t convert_blocks(int width, const std::int32_t* accumulator, std::uint8_t* out, std::size_t count);

}  // namespace music

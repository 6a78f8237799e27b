#pragma once
// Tables computed before the scene that needs them, so that no pixel of a frame needs a
// square root or a trigonometric function.
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/display_mode.h"

namespace effects {

// Round to nearest, halves to even: what rint does in the default rounding mode, which the
// show never changes; a few instructions, cheap enough for every dot of a frame.
inline double round_half_even(double value) { return std::rint(value); }

// Texel (u, v) at u*200 + v; 0 is transparent, 50..255 a column of the colour table.
using BallSprite = std::array<std::uint8_t, 200 * 200>;
void build_ball_sprite(BallSprite& sprite);

// Pixel (x, y) at y*320 + x. Angle 0..256 (256 used like 0), depth 0..255.
struct TunnelMap {
  std::array<std::uint16_t, platform::screen_pixels> angle;
  std::array<std::uint16_t, platform::screen_pixels> depth;
};
void build_tunnel_map(TunnelMap& map);

// Entry (a, b) at a*201 + b.
using BlobKernel = std::array<std::uint8_t, 201 * 201>;
void build_blob_kernel(BlobKernel& kernel);

struct WaveTables {
  std::array<std::int8_t, 48> emblem_diagonal;
  std::array<std::int8_t, 30> emblem_column;
  std::array<std::int8_t, 207> banner_diagonal;
  std::array<std::int8_t, 10> banner_column;
};
void build_wave_tables(WaveTables& waves);

}  // namespace effects

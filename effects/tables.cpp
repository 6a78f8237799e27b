#include "effects/tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace effects {

namespace {

constexpr double pi = std::numbers::pi;

// Whole degrees to radians, as the wave tables take them.
double radians(double degrees) { return degrees * (pi / 180.0); }

// Round, then keep what fits a table entry; inputs here are always small and finite.
std::int64_t round_to_int(double value) { return static_cast<std::int64_t>(round_half_even(value)); }

// ---- ball sprite ---------------------------------------------------------------------------

constexpr int sprite_size = 200;
constexpr int sprite_radius = 100;

// Below this reflected component the highlight (r_z^51 < 1e-20) cannot move the sum by a
// representable amount at the rounding point, so pow is not worth calling.
constexpr double highlight_floor = 0.4;

std::uint8_t ball_texel(int h, int w) {
  const int hw = h * h + w * w;
  if (hw >= sprite_radius * sprite_radius) return 0;
  const double z = std::sqrt(static_cast<double>(sprite_radius * sprite_radius - hw));
  const double length = std::sqrt(static_cast<double>(hw) + z * z);
  const double nx = h / length, ny = w / length, nz = z / length;

  const double light_norm = std::sqrt(136.0);
  const double lx = -6.0 / light_norm, ly = -6.0 / light_norm, lz = 8.0 / light_norm;
  const double d = nx * lx + ny * ly + nz * lz;

  double s = 0.0;
  double p = 0.0;
  if (d > 0.0) {
    // Rounding can push d a hair past 1 where n meets L; the angle is then 0.
    const double alpha = std::atan2(std::sqrt(std::max(0.0, 1.0 - d * d)), d);
    s = 1.0 - 2.0 * alpha / pi;
    const double rz = 2.0 * d * nz - lz;
    if (rz > highlight_floor) p = std::pow(rz, 51.0);
  }
  const std::int64_t texel = round_to_int(200.0 * s + 80.0 * p + 50.0);
  return static_cast<std::uint8_t>(std::min<std::int64_t>(texel, 255));
}

// ---- tunnel map ----------------------------------------------------------------------------

using platform::screen_height;
using platform::screen_width;
// The tunnel's axis runs through the middle of the screen.
constexpr int centre_x = screen_width / 2;
constexpr int centre_y = screen_height / 2;

std::uint16_t tunnel_depth(int dx, int dy) {
  const double rho = std::sqrt(static_cast<double>(dx * dx + dy * dy));
  const std::int64_t depth = round_to_int((200.0 - rho) * 15360.0 / (768.0 * rho + 4000.0));
  return static_cast<std::uint16_t>(depth & 0xFF);
}

std::uint16_t tunnel_angle_from(double direction) {
  return static_cast<std::uint16_t>(round_to_int((direction + pi) * 256.0 / (2.0 * pi)));
}

// ---- blob kernel ---------------------------------------------------------------------------

constexpr int kernel_size = 201;
constexpr int kernel_centre = 100;

std::uint8_t kernel_entry(int squared_distance) {
  const double e = std::sqrt(static_cast<double>(squared_distance));
  if (e > 100.0) return 0;
  const std::int64_t value = round_to_int(60.0 + 60.0 * std::cos(pi * e / 100.0));
  return static_cast<std::uint8_t>(std::min<std::int64_t>(value, 255));
}

// ---- wave tables ---------------------------------------------------------------------------

std::int8_t diagonal_entry(double degrees) {
  const std::int64_t theta = round_to_int(degrees) % 360;
  return static_cast<std::int8_t>(round_to_int(4.0 * (1.0 + std::cos(radians(static_cast<double>(theta))))));
}

std::int8_t column_entry(double degrees) {
  return static_cast<std::int8_t>(round_to_int(std::sin(radians(degrees)) * 1.2 * 6.0));
}

}  // namespace

void build_ball_sprite(BallSprite& sprite) {
  // Every term is symmetric in h and w (the light has equal x and y), so texel (u, v) is
  // computed once for u <= v and mirrored.
  for (int u = 0; u < sprite_size; ++u) {
    for (int v = u; v < sprite_size; ++v) {
      const std::uint8_t texel = ball_texel(u - sprite_radius, v - sprite_radius);
      sprite[static_cast<std::size_t>(u * sprite_size + v)] = texel;
      sprite[static_cast<std::size_t>(v * sprite_size + u)] = texel;
    }
  }
}

void build_tunnel_map(TunnelMap& map) {
  // Depth depends on |dx|, |dy| only, and the angle of a mirrored pixel follows from the
  // first-quadrant angle up to a few ulps. Only a value landing next to a rounding boundary
  // needs the pixel's own arc tangent to round exactly as a direct computation would.
  constexpr int quadrant_width = screen_width - centre_x + 1;   // |dx| 0..160
  constexpr int quadrant_height = screen_height - centre_y + 1; // |dy| 0..100
  static_assert(quadrant_width >= centre_x + 1 && quadrant_height >= centre_y + 1);
  constexpr double boundary_margin = 1e-9;

  for (int ay = 0; ay < quadrant_height; ++ay) {
    for (int ax = 0; ax < quadrant_width; ++ax) {
      const double first = std::atan2(static_cast<double>(ay), static_cast<double>(ax));
      const std::uint16_t depth = tunnel_depth(ax, ay);
      const int xs[2] = {centre_x + ax, centre_x - ax};
      const int ys[2] = {centre_y + ay, centre_y - ay};
      for (int iy = 0; iy < (ay == 0 ? 1 : 2); ++iy) {
        const int y = ys[iy];
        if (y < 0 || y >= screen_height) continue;
        for (int ix = 0; ix < (ax == 0 ? 1 : 2); ++ix) {
          const int x = xs[ix];
          if (x < 0 || x >= screen_width) continue;
          const int dx = x - centre_x, dy = y - centre_y;
          double direction = dx >= 0 ? first : pi - first;
          if (dy < 0) direction = -direction;
          const double steps = (direction + pi) * 256.0 / (2.0 * pi);
          const double offset = steps - std::floor(steps);
          if (std::fabs(offset - 0.5) < boundary_margin)
            direction = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
          const std::size_t index = static_cast<std::size_t>(y * screen_width + x);
          map.angle[index] = tunnel_angle_from(direction);
          map.depth[index] = depth;
        }
      }
    }
  }
}

void build_blob_kernel(BlobKernel& kernel) {
  // The entry depends only on the squared distance from the centre: compute each once.
  constexpr int squared_limit = 2 * kernel_centre * kernel_centre + 1;
  std::array<std::int16_t, squared_limit> by_distance;
  by_distance.fill(-1);
  for (int a = 0; a < kernel_size; ++a) {
    const int da = a - kernel_centre;
    for (int b = 0; b < kernel_size; ++b) {
      const int db = b - kernel_centre;
      const int squared = da * da + db * db;
      std::int16_t& value = by_distance[static_cast<std::size_t>(squared)];
      if (value < 0) value = kernel_entry(squared);
      kernel[static_cast<std::size_t>(a * kernel_size + b)] = static_cast<std::uint8_t>(value);
    }
  }
}

void build_wave_tables(WaveTables& waves) {
  for (std::size_t k = 0; k < waves.emblem_diagonal.size(); ++k)
    waves.emblem_diagonal[k] = diagonal_entry(22.5 * static_cast<double>(k));
  for (std::size_t k = 0; k < waves.emblem_column.size(); ++k)
    waves.emblem_column[k] = column_entry(12.0 * static_cast<double>(k));
  for (std::size_t k = 0; k < waves.banner_diagonal.size(); ++k)
    waves.banner_diagonal[k] = diagonal_entry(static_cast<double>(k) * (40.0 / 23.0) * 3.0);
  for (std::size_t k = 0; k < waves.banner_column.size(); ++k)
    waves.banner_column[k] = column_entry(36.0 * static_cast<double>(k));
}

}  // namespace effects

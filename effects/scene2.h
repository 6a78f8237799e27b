#pragma once
// Scene 2: 101 metaballs summed into a height field, shown as a bump-lit relief.
#include <array>
#include <cstddef>
#include <cstdint>

#include "display/display.h"
#include "effects/random.h"
#include "effects/tables.h"

namespace effects {

struct Blob {
  std::int32_t x = 0, y = 0, radius = 0, vx = 0, vy = 0;
};

class Scene2 {
 public:
  void start_scene2(Random& random);  // builds the blob kernel, then places the blobs
  void set_light(std::int32_t x, std::int32_t y, std::int32_t clock) {
    light_x_ = x;
    light_y_ = y;
    light_clock_ = clock;
  }
  std::int32_t light_x() const { return light_x_; }
  std::int32_t light_y() const { return light_y_; }
  std::int32_t light_clock() const { return light_clock_; }
  // One whole frame: light, height field, relief (under its own lock), blob moves.
  void scene2_frame(display::Display& display, bool light_motion);

  // The steps of a frame, for tests and benchmarks.
  void update_light(bool light_motion);
  void build_height_field();
  void light_relief(const display::FrameBuffer& frame) const;
  void move_blobs();

  std::array<Blob, 101> blobs{};
  std::array<std::uint8_t, platform::screen_pixels> height{};
  BlobKernel kernel{};

  // The kernel resampled once for every radius that start_scene2 draws, row by row over the
  // blob's square, so that summing a blob is a run of saturating byte additions per row.
  // start_scene2 fills it; call scale_blob_kernel again after changing kernel by hand.
  static constexpr std::int32_t min_radius = 10, max_radius = 29;
  static constexpr std::size_t scaled_kernel_size = 34660;  // sum of (2r + 1)^2 over the radii
  void scale_blob_kernel();
  std::array<std::uint8_t, scaled_kernel_size> scaled_kernels{};

 private:
  // The light rests in the middle of the screen until it starts to circle.
  std::int32_t light_x_ = platform::screen_width / 2, light_y_ = platform::screen_height / 2;
  std::int32_t light_clock_ = 0;
};

}  // namespace effects

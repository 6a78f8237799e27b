#pragma once
// Scene 2: 101 metaballs summed into a height field, shown as a bump-lit relief.
#include <array>
#include <cstddef>
#include <cstdint>

#include "display/display.h"
#include "effects/random.h"
#include "effects/scene_events.h"
#include "effects/tables.h"

namespace effects {

struct Blob {
  std::int32_t x = 0, y = 0, radius = 0, vx = 0, vy = 0;
};

class Scene2 {
 public:
  // Builds the blob kernel, places the blobs and rests the light in the middle of the screen.
  void start(Random& random);
  // From now on the light circles the screen (the show's sixth message asks for it).
  void start_light_motion() { light_motion_ = true; }
  // One frame: the light's move, the height field, the relief under its own lock, and the
  // blobs' move.
  SceneEvents frame(display::Display& display);

  // The radii that start draws, and the size of all their scaled kernels together.
  static constexpr std::int32_t min_radius = 10, max_radius = 29;
  static constexpr std::size_t scaled_kernel_size = 34660;  // sum of (2r + 1)^2 over the radii

 private:
  friend struct TestAccess;

  void update_light();
  void build_height_field();
  void light_relief(const display::FrameBuffer& frame) const;
  void move_blobs();

  // The kernel resampled once for every radius that start draws, row by row over the blob's
  // square, so that summing a blob is a run of saturating byte additions per row.
  void scale_blob_kernel();

  std::array<Blob, 101> blobs_{};
  std::array<std::uint8_t, platform::screen_pixels> height_{};
  BlobKernel kernel_{};
  std::array<std::uint8_t, scaled_kernel_size> scaled_kernels_{};

  bool light_motion_ = false;
  // The light rests in the middle of the screen until it starts to circle.
  std::int32_t light_x_ = platform::screen_width / 2, light_y_ = platform::screen_height / 2;
  std::int32_t light_clock_ = 0;
};

}  // namespace effects

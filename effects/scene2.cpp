#include "effects/scene2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace effects {

namespace {

constexpr int width = platform::screen_width;
constexpr int height_rows = platform::screen_height;

// 199 * 65536: the 16.16 step maps 2 * radius pixels onto the kernel's 199 steps.
constexpr std::uint32_t kernel_span = 13041664;

constexpr std::size_t scaled_offset(std::int32_t radius) {
  std::size_t offset = 0;
  for (std::int32_t r = Scene2::min_radius; r < radius; ++r)
    offset += static_cast<std::size_t>((2 * r + 1) * (2 * r + 1));
  return offset;
}
static_assert(scaled_offset(Scene2::max_radius + 1) == Scene2::scaled_kernel_size);

std::uint8_t kernel_at(const BlobKernel& kernel, std::uint32_t a, std::uint32_t b) {
  return kernel[a * 201 + b];
}

// The hot loop of the height field: plain byte loops that the compiler turns into vector
// saturating adds.
void add_saturating(std::uint8_t* dst, const std::uint8_t* src, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) {
    const unsigned sum = static_cast<unsigned>(dst[k]) + src[k];
    dst[k] = static_cast<std::uint8_t>(sum > 255u ? 255u : sum);
  }
}

// The part of a blob's square that lies on the screen, as square-relative bounds.
struct Visible {
  std::int64_t left, top;    // screen position of the square's first column and row
  std::int64_t i0, i1, j0, j1;  // columns [i0, i1) and rows [j0, j1) of the square
  bool empty() const { return i0 >= i1 || j0 >= j1; }
};

Visible visible_part(const Blob& blob) {
  const std::int64_t size = 2 * static_cast<std::int64_t>(blob.radius) + 1;
  Visible v{};
  v.left = static_cast<std::int64_t>(blob.x) - blob.radius;
  v.top = static_cast<std::int64_t>(blob.y) - blob.radius;
  v.i0 = std::max<std::int64_t>(0, -v.left);
  v.i1 = std::min<std::int64_t>(size, width - v.left);
  v.j0 = std::max<std::int64_t>(0, -v.top);
  v.j1 = std::min<std::int64_t>(size, height_rows - v.top);
  return v;
}

// A blob of a radius start never draws: sampled from the kernel pixel by pixel.
void add_blob_direct(std::uint8_t* field, const BlobKernel& kernel, const Blob& blob) {
  if (blob.radius < 1) return;  // no square, and no step to divide by
  const std::uint32_t step = kernel_span / (2u * static_cast<std::uint32_t>(blob.radius));
  const Visible v = visible_part(blob);
  if (v.empty()) return;
  for (std::int64_t j = v.j0; j < v.j1; ++j) {
    const auto b = static_cast<std::uint32_t>((static_cast<std::uint64_t>(j) * step) >> 16);
    std::uint8_t* row = field + (v.top + j) * width + v.left;
    for (std::int64_t i = v.i0; i < v.i1; ++i) {
      const auto a = static_cast<std::uint32_t>((static_cast<std::uint64_t>(i) * step) >> 16);
      const unsigned sum = static_cast<unsigned>(row[i]) + kernel_at(kernel, a, b);
      row[i] = static_cast<std::uint8_t>(sum > 255u ? 255u : sum);
    }
  }
}

// One step along one axis; a position that passes 0 or last stops there and turns back.
void bounce(std::int32_t& position, std::int32_t& velocity, std::int32_t last) {
  position += velocity;
  if (position < 0) {
    position = 0;
    velocity = -velocity;
  } else if (position > last) {
    position = last;
    velocity = -velocity;
  }
}

// Index of the relief from the light's offset corrected by the slope, across and down.
inline int shade(int across, int down) {
  const int ix = std::max(1, 127 - std::abs(across));
  const int iy = std::max(1, 127 - std::abs(down));
  return std::min(255, ix + iy + 30);
}

}  // namespace

void Scene2::scale_blob_kernel() {
  for (std::int32_t r = min_radius; r <= max_radius; ++r) {
    const std::uint32_t step = kernel_span / (2u * static_cast<std::uint32_t>(r));
    const std::int32_t size = 2 * r + 1;
    std::uint8_t* square = scaled_kernels_.data() + scaled_offset(r);
    for (std::int32_t j = 0; j < size; ++j) {
      const std::uint32_t b = (static_cast<std::uint32_t>(j) * step) >> 16;
      for (std::int32_t i = 0; i < size; ++i) {
        const std::uint32_t a = (static_cast<std::uint32_t>(i) * step) >> 16;
        square[j * size + i] = kernel_at(kernel_, a, b);
      }
    }
  }
}

void Scene2::start(Random& random) {
  build_blob_kernel(kernel_);
  scale_blob_kernel();
  for (Blob& blob : blobs_) {
    // Five draws per blob, in this order.
    blob.x = static_cast<std::int32_t>(random.next(width));
    blob.y = static_cast<std::int32_t>(random.next(height_rows));
    blob.vx = static_cast<std::int32_t>(random.next(10)) - 5;
    blob.vy = static_cast<std::int32_t>(random.next(10)) - 5;
    blob.radius = static_cast<std::int32_t>(random.next(20)) + 10;
  }
  light_x_ = width / 2;
  light_y_ = height_rows / 2;
  light_clock_ = 0;
}

void Scene2::update_light() {
  if (!light_motion_) return;
  light_clock_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(light_clock_) + 1u);
  const double clock = light_clock_;
  // Round the middle of the screen.
  light_x_ = static_cast<std::int32_t>(round_half_even(120.0 * std::cos(clock / 11.0) + width / 2.0));
  light_y_ = static_cast<std::int32_t>(round_half_even(50.0 * std::sin(clock / 13.0) + height_rows / 2.0));
}

void Scene2::build_height_field() {
  height_.fill(0);
  std::uint8_t* field = height_.data();
  for (const Blob& blob : blobs_) {
    if (blob.radius < min_radius || blob.radius > max_radius) {
      add_blob_direct(field, kernel_, blob);
      continue;
    }
    const Visible v = visible_part(blob);
    if (v.empty()) continue;
    const std::int64_t size = 2 * blob.radius + 1;
    const std::uint8_t* square = scaled_kernels_.data() + scaled_offset(blob.radius);
    // Off-screen rows and columns are skipped, but the kernel stays where the square puts it.
    for (std::int64_t j = v.j0; j < v.j1; ++j)
      add_saturating(field + (v.top + j) * width + v.left + v.i0, square + j * size + v.i0,
                     v.i1 - v.i0);
  }
}

void Scene2::light_relief(const display::FrameBuffer& frame) const {
  if (frame.base == nullptr) return;
  // Beyond these the index no longer depends on the light; clamping keeps x - light x small.
  const int lx = std::clamp<std::int32_t>(light_x_, -1000, width + 1000);
  const int ly = std::clamp<std::int32_t>(light_y_, -1000, height_rows + 1000);
  const std::uint8_t* field = height_.data();
  for (int y = 0; y < height_rows; ++y) {
    const std::uint8_t* row = field + y * width;
    // At the top and bottom rows the slope is taken one-sided.
    const std::uint8_t* above = y > 0 ? row - width : row;
    const std::uint8_t* below = y < height_rows - 1 ? row + width : row;
    std::uint8_t* out = frame.base + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    const int dy = y - ly;
    out[0] = static_cast<std::uint8_t>(shade(-lx - (row[1] - row[0]), dy - (below[0] - above[0])));
    for (int x = 1; x < width - 1; ++x) {
      const int across = (x - lx) - (row[x + 1] - row[x - 1]);
      const int down = dy - (below[x] - above[x]);
      out[x] = static_cast<std::uint8_t>(shade(across, down));
    }
    constexpr int last = width - 1;
    out[last] = static_cast<std::uint8_t>(
        shade(last - lx - (row[last] - row[last - 1]), dy - (below[last] - above[last])));
  }
}

void Scene2::move_blobs() {
  // Reaching an edge exactly keeps the velocity; only passing it turns the blob back.
  for (Blob& blob : blobs_) {
    bounce(blob.x, blob.vx, width - 1);
    bounce(blob.y, blob.vy, height_rows - 1);
  }
}

SceneEvents Scene2::frame(display::Display& display) {
  update_light();
  build_height_field();
  // A failed lock skips only the pixels; the light and the blobs go on.
  if (display.lock_frame_buffer()) {
    light_relief(display.frame_buffer());
    display.unlock_frame_buffer();
  }
  move_blobs();  // after drawing: the frame shows the blobs where they were
  return SceneEvents{};  // the show's messages, not the blobs, tell when the scene is over
}

}  // namespace effects

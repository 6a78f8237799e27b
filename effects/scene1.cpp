#include "effects/scene1.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

namespace effects {

namespace {

constexpr double pi = 3.14159265358979323846;

constexpr int travel_frames = 320;
constexpr int first_fold_frames = 622;
constexpr int second_fold_frames = 542;
constexpr int return_frames = 320;

// Drift per frame of the travel phase, entry k for the frame in which the travel counter
// becomes k: across all the way, up for the first half and back down for the second.
constexpr std::array<std::int32_t, travel_frames + 1> make_horizontal_steps() {
  std::array<std::int32_t, travel_frames + 1> steps{};
  for (int k = 1; k <= travel_frames; ++k) steps[static_cast<std::size_t>(k)] = 1;
  return steps;
}
constexpr std::array<std::int32_t, travel_frames + 1> make_vertical_steps() {
  std::array<std::int32_t, travel_frames + 1> steps{};
  for (int k = 1; k <= travel_frames; ++k) steps[static_cast<std::size_t>(k)] = k <= 160 ? 1 : -1;
  return steps;
}
// Index 0 is unused so that the counter value addresses its own step.
constexpr auto horizontal_drift_steps = make_horizontal_steps();
constexpr auto vertical_drift_steps = make_vertical_steps();

enum class Phase { travel, first_fold, second_fold, back };

std::int32_t round_to_int(double value) {
  return static_cast<std::int32_t>(round_half_even(value));
}

void store_pixel(std::uint8_t* at, std::uint16_t pixel) { std::memcpy(at, &pixel, sizeof pixel); }

}  // namespace

void Scene1::build_tunnel_map() {
  // The map itself is needed only while it is packed, once, before the show starts.
  const auto tunnel = std::make_unique<TunnelMap>();
  effects::build_tunnel_map(*tunnel);
  // Angle 256 lies on the same ray as 0, so the row byte simply wraps.
  for (std::size_t i = 0; i < tunnel_index_.size(); ++i) {
    tunnel_index_[i] = static_cast<std::uint16_t>(((tunnel->angle[i] & 0xFFu) << 8) |
                                                  (tunnel->depth[i] & 0xFFu));
  }
  angle_offset_ = 0;
  depth_offset_ = 0;
}

void Scene1::start() {
  build_ball_sprite(sprite_);
  init_balls();
}

SceneEvents Scene1::frame(display::Display& display) {
  if (display.lock_frame_buffer()) {
    draw_tunnel_background(display.frame_buffer(), display.colour_tables());
    display.unlock_frame_buffer();
  }
  advance_tunnel();  // also when the lock failed
  if (update_balls(ball_angle_)) return SceneEvents{.scene_over = true};
  advance_ball_angle();
  sort_balls_far_to_near();
  if (display.lock_frame_buffer()) {
    draw_balls(display.frame_buffer(), display.colour_tables());
    display.unlock_frame_buffer();
    advance_hue_rows();  // only with a drawing of the balls
  }
  return SceneEvents{};
}

void Scene1::init_balls() {
  for (int p = 0; p < 3; ++p) {
    for (int q = 0; q < 3; ++q) {
      for (int r = 0; r < 3; ++r) {
        const int n = 9 * p + 3 * q + r;
        Ball& ball = balls_[static_cast<std::size_t>(n)];
        ball.local_x = 120 * p / 6 - 60;
        ball.local_y = 120 * q / 6 - 60;
        ball.local_z = 120 * r / 6 - 60;
        ball.size = 10;
        ball.hue_row = 255 * n / 26;
      }
    }
  }
}

void Scene1::draw_tunnel_background(const display::FrameBuffer& frame,
                                    const display::ColourTables& colours) const {
  const std::uint32_t* texture = colours.background_texture().data();
  // Both offsets laid out like the packed map entries (row byte, column byte), four times
  // over, so that four pixels are offset by one add with the carries between bytes removed.
  constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t high_bits = 0x8080808080808080ull;
  const auto one_offset = static_cast<std::uint64_t>(((angle_offset_ & 0xFF) << 8) | (depth_offset_ & 0xFF));
  const std::uint64_t offset = one_offset * 0x0001000100010001ull;
  const std::uint64_t offset_low = offset & low_bits;
  // The low 16 bits of the texture entry at the low 16 bits of packed.
  const auto pixel = [texture](std::uint64_t packed) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(texture[packed & 0xFFFF]));
  };
  const std::uint16_t* entry = tunnel_index_.data();
  std::uint8_t* row = frame.base;
  for (int y = 0; y < platform::screen_height; ++y) {
    // Hot loop: per pixel one texture load, per four pixels one load of the map and one store.
    for (int x = 0; x < platform::screen_width; x += 4) {
      std::uint64_t packed;
      std::memcpy(&packed, entry + x, sizeof packed);
      const std::uint64_t index = ((packed & low_bits) + offset_low) ^ ((packed ^ offset) & high_bits);
      const std::uint64_t pixels =
          pixel(index) | pixel(index >> 16) << 16 | pixel(index >> 32) << 32 | pixel(index >> 48) << 48;
      std::memcpy(row + 2 * x, &pixels, sizeof pixels);
    }
    entry += platform::screen_width;
    row += frame.pitch;
  }
}

void Scene1::advance_tunnel() {
  angle_offset_ = (angle_offset_ + 2) % 256;
  depth_offset_ = (depth_offset_ + 2) % 256;
}

bool Scene1::update_balls(std::int32_t angle) {
  bool complete = false;
  if (travel_counter_ < travel_frames) {
    ++travel_counter_;
    horizontal_drift_ += horizontal_drift_steps[static_cast<std::size_t>(travel_counter_)];
    vertical_drift_ += vertical_drift_steps[static_cast<std::size_t>(travel_counter_)];
  } else if (first_fold_counter_ < first_fold_frames) {
    ++first_fold_counter_;
  } else if (second_fold_counter_ < second_fold_frames) {
    ++second_fold_counter_;
  } else if (return_counter_ < return_frames) {
    ++return_counter_;
  } else {
    complete = true;
  }

  // The phase follows the counters as they are now, so a phase's last count is already
  // drawn in the next phase.
  Phase phase = Phase::back;
  if (travel_counter_ < travel_frames) {
    phase = Phase::travel;
  } else if (first_fold_counter_ < first_fold_frames) {
    phase = Phase::first_fold;
  } else if (second_fold_counter_ < second_fold_frames) {
    phase = Phase::second_fold;
  }

  const double t = angle * pi / 180.0;
  const double c = std::cos(t);
  const double s = std::sin(t);
  const double h = horizontal_drift_;
  const double v = vertical_drift_;
  const double r = return_counter_;
  for (Ball& ball : balls_) {
    const double a = ball.local_x;
    const double b = ball.local_y;
    const double e = ball.local_z;
    // Turn about the x axis, then about the z axis; a fold flattens one axis to 12.
    const double y1 = (phase == Phase::second_fold ? 12.0 * c : c * b) + s * e;
    const double z1 = c * e - s * b;
    const double x1 = (phase == Phase::first_fold ? 12.0 * c : c * a) + s * y1;
    const double y2 = c * y1 - s * a;
    if (phase == Phase::back) {
      ball.x = round_to_int(x1 + h + 90.0 - r + 6.0);
      ball.y = round_to_int(y2);
      ball.z = round_to_int(z1 + h - 25.0 - r);
    } else {
      ball.x = round_to_int(x1 + h + 90.0);
      ball.y = round_to_int(y2 + v);
      ball.z = round_to_int(z1 + h - 25.0);
    }
  }
  return complete;
}

void Scene1::sort_balls_far_to_near() {
  // Insertion sort: stable, and it allocates nothing.
  for (std::size_t i = 0; i < depth_order_.size(); ++i) depth_order_[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 1; i < depth_order_.size(); ++i) {
    const std::uint8_t moving = depth_order_[i];
    const std::int32_t z = balls_[moving].z;
    std::size_t j = i;
    while (j > 0 && balls_[depth_order_[j - 1]].z < z) {
      depth_order_[j] = depth_order_[j - 1];
      --j;
    }
    depth_order_[j] = moving;
  }
}

void Scene1::advance_hue_rows() {
  for (Ball& ball : balls_) ball.hue_row = (ball.hue_row + 2) % 256;
}

void Scene1::draw_balls(const display::FrameBuffer& frame, const display::ColourTables& colours) const {
  for (const std::uint8_t number : depth_order_) {
    const Ball& ball = balls_[number];
    const std::int32_t q = ball.z + 200;
    const std::int32_t row = ball.hue_row;
    // At or behind the eye there is nothing to project.
    if (q <= 0) continue;
    const std::int32_t radius = ball.size * 200 / q;
    // A radius of 0 would sample only texel (0, 0), which lies outside the disc.
    if (radius <= 0) continue;
    const std::int32_t cx = ball.x * 200 / q - 10;
    const std::int32_t cy = ball.y * 200 / q + 100;
    const std::uint32_t step = 13041664u / static_cast<std::uint32_t>(2 * radius);

    // Clip to the screen by choosing the visible part of the square; the texel of a pixel
    // depends only on its place in the square, so the sprite stays where it is.
    const std::int32_t left = cx - radius;
    const std::int32_t top = cy - radius;
    const std::int32_t side = 2 * radius + 1;
    const std::int32_t i_begin = left < 0 ? -left : 0;
    const std::int32_t j_begin = top < 0 ? -top : 0;
    const std::int32_t i_end = std::min(side, platform::screen_width - left);
    const std::int32_t j_end = std::min(side, platform::screen_height - top);
    if (i_begin >= i_end || j_begin >= j_end) continue;

    const std::uint16_t* palette = colours.colour_table().data() + static_cast<std::size_t>(row & 0xFF) * 256;
    for (std::int32_t j = j_begin; j < j_end; ++j) {
      const std::uint32_t v = (static_cast<std::uint32_t>(j) * step) >> 16;
      std::uint8_t* line = frame.base + static_cast<std::ptrdiff_t>(top + j) * frame.pitch;
      for (std::int32_t i = i_begin; i < i_end; ++i) {
        const std::uint32_t u = (static_cast<std::uint32_t>(i) * step) >> 16;
        const std::uint8_t texel = sprite_[u * 200 + v];
        if (texel != 0) store_pixel(line + 2 * (left + i), palette[texel]);
      }
    }
  }
}

}  // namespace effects

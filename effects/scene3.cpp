#include "effects/scene3.h"

#include <cstddef>
#include <cstdint>

namespace effects {

namespace {

// Counters step with 32-bit wrap-around instead of signed overflow.
std::int32_t stepped(std::int32_t value, std::int32_t by) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                    static_cast<std::uint32_t>(by));
}

// (a + b) mod n as a table index, whatever the signs of the counters.
template <typename Table>
int wave(const Table& table, std::int32_t a, std::int32_t b) {
  const auto n = static_cast<std::uint32_t>(table.size());
  const std::uint32_t sum = static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b);
  return table[sum % n];
}

// Column 0 and row 0 are left alone, like everything off the screen. The positions stay
// doubles until they are known to be on the screen, so no counter can overflow them.
void plot(display::Display& display, double x, double y, std::uint8_t index) {
  if (x > 0.0 && x < platform::screen_width && y > 0.0 && y < platform::screen_height)
    display.put_pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), index);
}

// How a dot picture waves: its dots lie spacing pixels apart, and each moves by strong times
// one wave plus weak times the other, across and down.
struct Waving {
  int columns, rows;
  double spacing, strong, weak;
};
constexpr Waving emblem_waving{Scene3::emblem_columns, Scene3::emblem_rows, 4.0, 0.7, 0.07};
constexpr Waving banner_waving{Scene3::banner_columns, Scene3::banner_rows, 2.0, 0.07, 0.02};

// A picture as palette indices: set dots bright, the others in the picture's field colour.
void fill_indices(std::uint8_t* indices, const Waving& waving, bool (*dot)(int, int),
                  std::uint8_t field) {
  for (int j = 1; j <= waving.rows; ++j)
    for (int i = 1; i <= waving.columns; ++i)
      indices[static_cast<std::size_t>((j - 1) * waving.columns + i - 1)] =
          dot(i, j) ? Scene3::set_dot : field;
}

// Every dot of a picture, column by column, under one lock of the back buffer: the same
// pixels as locking for each dot. A later dot covers an earlier one.
template <typename ColumnWave, typename DiagonalWave>
void draw_dots(display::Display& display, const Waving& waving, const std::uint8_t* indices,
               const ColumnWave& column_wave, const DiagonalWave& diagonal_wave,
               std::int32_t phase, std::int32_t left, std::int32_t top) {
  if (!display.lock_frame_buffer()) return;
  for (int i = 1; i <= waving.columns; ++i) {
    const double c = wave(column_wave, i, phase);
    for (int j = 1; j <= waving.rows; ++j) {
      const double d = wave(diagonal_wave, i + j, phase);
      const double x = round_half_even(waving.spacing * i + left + waving.strong * d + waving.weak * c);
      const double y = round_half_even(waving.spacing * j + top + waving.strong * c + waving.weak * d);
      plot(display, x, y, indices[static_cast<std::size_t>((j - 1) * waving.columns + i - 1)]);
    }
  }
  display.unlock_frame_buffer();
}

}  // namespace

void Scene3::start() {
  build_wave_tables(waves_);
  fill_indices(emblem_indices_.data(), emblem_waving, emblem_dot, emblem_field);
  fill_indices(banner_indices_.data(), banner_waving, banner_dot, banner_field);
  emblem_top_ = 12;
  emblem_phase_ = 0;
  banner_left_ = 400;
  banner_phase_ = 0;
}

SceneEvents Scene3::frame(display::Display& display) {
  const SceneEvents events = emblem_frame(display);
  banner_frame(display);
  return events;
}

SceneEvents Scene3::emblem_frame(display::Display& display) {
  SceneEvents events;
  if (banner_left_ < -600) {
    // Repeated every frame while the emblem sinks; stopping twice is harmless.
    events.stop_music = true;
    emblem_top_ = stepped(emblem_top_, 1);
  }
  events.scene_over = emblem_top_ > 250;
  emblem_phase_ = stepped(emblem_phase_, 1);

  display.fill_frame(0);
  draw_dots(display, emblem_waving, emblem_indices_.data(), waves_.emblem_column,
            waves_.emblem_diagonal, emblem_phase_, emblem_left, emblem_top_);
  return events;
}

void Scene3::banner_frame(display::Display& display) {
  if (banner_left_ > -610) banner_left_ -= 1;
  banner_phase_ = stepped(banner_phase_, 1);

  // Clear dots too: the banner covers whatever lies beneath it.
  draw_dots(display, banner_waving, banner_indices_.data(), waves_.banner_column,
            waves_.banner_diagonal, banner_phase_, banner_left_, banner_top);
}

}  // namespace effects

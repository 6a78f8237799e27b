#include "effects/scene3.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace effects {

namespace {

constexpr std::uint8_t set_dot = 255;
constexpr std::uint8_t emblem_field = 151;
constexpr std::uint8_t banner_field = 0;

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
  if (x > 0.0 && x < display::screen_width && y > 0.0 && y < display::screen_height)
    display.put_pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), index);
}

// Round to nearest, halves to even, as round_half_even; rint does it in the default rounding
// mode, which the show never changes, and compiles to a few instructions.
double round_even(double value) { return std::rint(value); }

}  // namespace

void Scene3::start_scene3() {
  build_wave_tables(waves);
  for (int j = 1; j <= 30; ++j)
    for (int i = 1; i <= 48; ++i)
      emblem_indices[static_cast<std::size_t>((j - 1) * 48 + i - 1)] =
          emblem_dot(i, j) ? set_dot : emblem_field;
  for (int j = 1; j <= 10; ++j)
    for (int i = 1; i <= 207; ++i)
      banner_indices[static_cast<std::size_t>((j - 1) * 207 + i - 1)] =
          banner_dot(i, j) ? set_dot : banner_field;
  emblem_top = 12;
  emblem_phase = 0;
  banner_left = 400;
  banner_phase = 0;
}

void Scene3::emblem_frame(display::Display& display, music::Updater& music,
                          std::uint8_t& scene_number) {
  if (banner_left < -600) {
    // Repeated every frame while the emblem sinks; stopping twice is harmless.
    music.stop_playback();
    emblem_top = stepped(emblem_top, 1);
  }
  if (emblem_top > 250) scene_number = 4;  // this frame is still drawn
  emblem_phase = stepped(emblem_phase, 1);

  const platform::Surface back = display.back_buffer();
  display.fill_surface(back, 0);
  // One lock for all dots: the same pixels as locking for each dot.
  if (!display.lock_frame_buffer(back)) return;
  for (int i = 1; i <= 48; ++i) {
    const double c = wave(waves.emblem_column, i, emblem_phase);
    for (int j = 1; j <= 30; ++j) {
      const double d = wave(waves.emblem_diagonal, i + j, emblem_phase);
      const double x = round_even(4.0 * i + emblem_left + 0.7 * d + 0.07 * c);
      const double y = round_even(4.0 * j + emblem_top + 0.7 * c + 0.07 * d);
      plot(display, x, y, emblem_indices[static_cast<std::size_t>((j - 1) * 48 + i - 1)]);
    }
  }
  display.unlock_frame_buffer(back);
}

void Scene3::banner_frame(display::Display& display) {
  if (banner_left > -610) banner_left -= 1;
  banner_phase = stepped(banner_phase, 1);

  const platform::Surface back = display.back_buffer();
  if (!display.lock_frame_buffer(back)) return;
  for (int i = 1; i <= 207; ++i) {
    const double c = wave(waves.banner_column, i, banner_phase);
    for (int j = 1; j <= 10; ++j) {
      const double d = wave(waves.banner_diagonal, i + j, banner_phase);
      const double x = round_even(2.0 * i + banner_left + 0.07 * d + 0.02 * c);
      const double y = round_even(2.0 * j + banner_top + 0.07 * c + 0.02 * d);
      // Clear dots too: the banner covers whatever lies beneath it.
      plot(display, x, y, banner_indices[static_cast<std::size_t>((j - 1) * 207 + i - 1)]);
    }
  }
  display.unlock_frame_buffer(back);
}

}  // namespace effects

#pragma once
// Scene 3: the rippling dot emblem, the scrolling dot banner, and the end of the show.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "display/display.h"
#include "effects/tables.h"
#include "music/updater.h"

namespace effects {

class Scene3 {
 public:
  void start_scene3();  // builds the wave tables, then places emblem and banner
  // Sets scene_number to 4 once the emblem has sunk out of sight.
  void emblem_frame(display::Display& display, music::Updater& music,
                    std::uint8_t& scene_number);
  void banner_frame(display::Display& display);

  static constexpr std::int32_t emblem_left = 45;
  static constexpr std::int32_t banner_top = 160;
  std::int32_t emblem_top = 12, emblem_phase = 0;
  std::int32_t banner_left = 400, banner_phase = 0;
  WaveTables waves{};
  // The pictures as palette indices, dot (i, j) at (j - 1) * columns + i - 1; start_scene3
  // fills them so that a frame reads them without a call per dot.
  std::array<std::uint8_t, 48 * 30> emblem_indices{};
  std::array<std::uint8_t, 207 * 10> banner_indices{};
};

// The two dot pictures, dot (i, j) with column i and row j counted from 1.
bool emblem_dot(int column, int row);
bool banner_dot(int column, int row);
// The banner as stored: 10 rows of 207 characters, '#' for a set dot.
std::span<const std::string_view> banner_picture();

}  // namespace effects

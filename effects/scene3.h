#pragma once
// Scene 3: the rippling dot emblem, the scrolling dot banner, and the end of the show.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "display/display.h"
#include "effects/scene_events.h"
#include "effects/tables.h"

namespace effects {

class Scene3 {
 public:
  void start();  // builds the wave tables, then places emblem and banner
  // One frame: the timeline, the cleared screen, the emblem, then the banner over it. Once
  // the banner has passed, every frame asks for the music to stop; the frame in which the
  // emblem has sunk out of sight asks for the end of the show, and is still drawn.
  SceneEvents frame(display::Display& display);

  static constexpr int emblem_columns = 48, emblem_rows = 30;
  static constexpr int banner_columns = 207, banner_rows = 10;
  static constexpr std::int32_t emblem_left = 45;
  static constexpr std::int32_t banner_top = 160;
  // Palette indices: a set dot of either picture, the emblem's other dots, the banner's.
  static constexpr std::uint8_t set_dot = 255, emblem_field = 151, banner_field = 0;

 private:
  friend struct TestAccess;

  // The two halves of a frame: the timeline and the emblem (clearing the screen first),
  // then the banner.
  SceneEvents emblem_frame(display::Display& display);
  void banner_frame(display::Display& display);

  WaveTables waves_{};
  // The pictures as palette indices, dot (i, j) at (j - 1) * columns + i - 1; start fills
  // them so that a frame reads them without a call per dot.
  std::array<std::uint8_t, emblem_columns * emblem_rows> emblem_indices_{};
  std::array<std::uint8_t, banner_columns * banner_rows> banner_indices_{};

  std::int32_t emblem_top_ = 12, emblem_phase_ = 0;
  std::int32_t banner_left_ = 400, banner_phase_ = 0;
};

// The two dot pictures, dot (i, j) with column i and row j counted from 1.
bool emblem_dot(int column, int row);
bool banner_dot(int column, int row);
// The banner as stored: 10 rows of 207 characters, '#' for a set dot.
std::span<const std::string_view> banner_picture();

}  // namespace effects

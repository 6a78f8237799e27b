#pragma once
// Scene 3: the rippling dot emblem, the scrolling dot banner, and the end of the show.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "display/display.h"
#include "effects/tables.h"

namespace effects {

// What the closing scene's timeline asks of the show in a frame.
struct Scene3Events {
  bool stop_music = false;  // the banner has passed: the music stops, again in every frame
  bool show_over = false;   // the emblem has sunk out of sight; this frame is still drawn
};

class Scene3 {
 public:
  void start_scene3();  // builds the wave tables, then places emblem and banner
  // A frame is advance_emblem, whose events the caller acts on before anything is drawn,
  // then draw_emblem (which clears the screen first), then banner_frame.
  Scene3Events advance_emblem();
  void draw_emblem(display::Display& display);
  void banner_frame(display::Display& display);

  std::int32_t emblem_top() const { return emblem_top_; }
  std::int32_t emblem_phase() const { return emblem_phase_; }
  std::int32_t banner_left() const { return banner_left_; }
  std::int32_t banner_phase() const { return banner_phase_; }
  // For tests: jump to a later moment of the scene.
  void move_emblem_to(std::int32_t top) { emblem_top_ = top; }
  void move_banner_to(std::int32_t left) { banner_left_ = left; }

  static constexpr int emblem_columns = 48, emblem_rows = 30;
  static constexpr int banner_columns = 207, banner_rows = 10;
  static constexpr std::int32_t emblem_left = 45;
  static constexpr std::int32_t banner_top = 160;
  WaveTables waves{};
  // The pictures as palette indices, dot (i, j) at (j - 1) * columns + i - 1; start_scene3
  // fills them so that a frame reads them without a call per dot.
  std::array<std::uint8_t, emblem_columns * emblem_rows> emblem_indices{};
  std::array<std::uint8_t, banner_columns * banner_rows> banner_indices{};

 private:
  std::int32_t emblem_top_ = 12, emblem_phase_ = 0;
  std::int32_t banner_left_ = 400, banner_phase_ = 0;
};

// The two dot pictures, dot (i, j) with column i and row j counted from 1.
bool emblem_dot(int column, int row);
bool banner_dot(int column, int row);
// The banner as stored: 10 rows of 207 characters, '#' for a set dot.
std::span<const std::string_view> banner_picture();

}  // namespace effects

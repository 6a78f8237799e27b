#pragma once
// Scene 1: the scrolling tunnel background and the rotating cube of 27 shaded balls.
#include <array>
#include <cstdint>

#include "display/colour_tables.h"
#include "display/display.h"
#include "effects/scene_events.h"
#include "effects/tables.h"

namespace effects {

struct Ball {
  std::int32_t local_x = 0, local_y = 0, local_z = 0;
  std::int32_t size = 0;
  std::int32_t x = 0, y = 0, z = 0;
  std::int32_t hue_row = 0;
};

class Scene1 {
 public:
  // Built while the window is created, before the show starts; sets both tunnel offsets to 0.
  void build_tunnel_map();
  // The ball sprite and the cube of balls as the show starts them.
  void start();
  // One frame: the background under one lock, the tunnel's move, the balls' move, and the
  // balls under a second lock. The frame that completes the choreography asks for the next
  // scene and draws no balls.
  SceneEvents frame(display::Display& display);

 private:
  friend struct TestAccess;

  void init_balls();
  void draw_tunnel_background(const display::FrameBuffer& frame,
                              const display::ColourTables& colours) const;
  void advance_tunnel();
  // Advances the choreography and computes the positions for the angle; true when the
  // choreography is complete.
  bool update_balls(std::int32_t angle);
  void advance_ball_angle() { ball_angle_ = (ball_angle_ + 2) % 360; }
  void sort_balls_far_to_near();
  // Far to near, each ball in its hue row; the rows move on afterwards.
  void draw_balls(const display::FrameBuffer& frame, const display::ColourTables& colours) const;
  void advance_hue_rows();

  std::array<Ball, 27> balls_{};
  std::array<std::uint8_t, 27> depth_order_{};
  BallSprite sprite_{};

  std::int32_t ball_angle_ = 0;
  std::int32_t horizontal_drift_ = 0, vertical_drift_ = 0;
  std::int32_t travel_counter_ = 0, first_fold_counter_ = 0, second_fold_counter_ = 0,
               return_counter_ = 0;
  std::int32_t angle_offset_ = 0, depth_offset_ = 0;

  // The tunnel map packed for the background: (angle mod 256) << 8 | depth per pixel,
  // filled by build_tunnel_map.
  std::array<std::uint16_t, platform::screen_pixels> tunnel_index_{};
};

}  // namespace effects

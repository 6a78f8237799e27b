/*
 * Forwards to the members of the three scenes so that a test can read or set their state and run
 * parts of a frame separately. It keeps nothing itself: each function acts on the scene passed in,
 * and a reference it returns is to that scene's own data, so a write through it affects the next
 * step. The setters store values as given and recompute nothing. The order of steps is therefore
 * up to the caller, except in the balls' drawing, which runs its three steps together.
 */
#pragma once
// The one way into the scenes for tests and benchmarks: their tables and records, the steps
// of a frame one at a time, and a jump to any moment of a scene's run.
#include <cstdint>

#include "display/colour_tables.h"
#include "display/display.h"
#include "effects/scene1.h"
#include "effects/scene2.h"
#include "effects/scene3.h"

namespace effects {

struct TestAccess {
  // Scene 1, drawn into any frame buffer with any colour tables.
  static std::array<Ball, 27>& balls(Scene1& scene) { return scene.balls_; }
  // Ball numbers in the order they are drawn, farthest first. The order is current after
  // draw_balls has sorted, not after a test has merely moved a ball.
  static const std::array<std::uint8_t, 27>& depth_order(const Scene1& scene) {
    return scene.depth_order_;
  }
  static BallSprite& sprite(Scene1& scene) { return scene.sprite_; }
  static std::int32_t ball_angle(const Scene1& scene) { return scene.ball_angle_; }
  static std::int32_t travel_counter(const Scene1& scene) { return scene.travel_counter_; }
  static std::int32_t horizontal_drift(const Scene1& scene) { return scene.horizontal_drift_; }
  static std::int32_t vertical_drift(const Scene1& scene) { return scene.vertical_drift_; }
  static std::int32_t angle_offset(const Scene1& scene) { return scene.angle_offset_; }
  static std::int32_t depth_offset(const Scene1& scene) { return scene.depth_offset_; }
  static void draw_tunnel_background(const Scene1& scene, const display::FrameBuffer& frame,
                                     const display::ColourTables& colours) {
    scene.draw_tunnel_background(frame, colours);
  }
  static void advance_tunnel(Scene1& scene) { scene.advance_tunnel(); }
  // No wrapping is done here, so give values from 0 to 255, the range that advance_tunnel keeps
  // to.
  static void move_tunnel_to(Scene1& scene, std::int32_t angle, std::int32_t depth) {
    scene.angle_offset_ = angle;
    scene.depth_offset_ = depth;
  }
  // Returns true in the frame that completes the choreography. The angle is an argument, so a test
  // can hold it at 0 or 90 while the counters move on.
  static bool update_balls(Scene1& scene, std::int32_t angle) { return scene.update_balls(angle); }
  static void advance_ball_angle(Scene1& scene) { scene.advance_ball_angle(); }
  // The balls' part of a frame: sorted, drawn, their hue rows moved on.
  static void draw_balls(Scene1& scene, const display::FrameBuffer& frame,
                         const display::ColourTables& colours) {
    // Sorting has to come first, since drawing follows the depth order. The hue rows move last, so
    // a ball with row 254 is drawn with 254 and then holds 0.
    scene.sort_balls_far_to_near();
    scene.draw_balls(frame, colours);
    scene.advance_hue_rows();
  }
  // The choreography's counters as at the start, for runs that go round and round.
  static void restart_choreography(Scene1& scene) {
    // Only these six counters go back to zero. The ball angle, the hue rows and the tunnel offsets
    // keep their values, so a repeated run does not reproduce the first one's pictures.
    scene.horizontal_drift_ = scene.vertical_drift_ = 0;
    scene.travel_counter_ = scene.first_fold_counter_ = scene.second_fold_counter_ =
        scene.return_counter_ = 0;
  }

  // Scene 2.
  static std::array<Blob, 101>& blobs(Scene2& scene) { return scene.blobs_; }
  static const std::array<std::uint8_t, platform::screen_pixels>& height(const Scene2& scene) {
    return scene.height_;
  }
  static const BlobKernel& kernel(const Scene2& scene) { return scene.kernel_; }
  static void set_light(Scene2& scene, std::int32_t x, std::int32_t y, std::int32_t clock) {
    // Position and clock are set together; light_motion_ keeps whatever value it had.
    scene.light_x_ = x;
    scene.light_y_ = y;
    scene.light_clock_ = clock;
  }
  static bool light_motion(const Scene2& scene) { return scene.light_motion_; }
  static std::int32_t light_x(const Scene2& scene) { return scene.light_x_; }
  static std::int32_t light_y(const Scene2& scene) { return scene.light_y_; }
  static std::int32_t light_clock(const Scene2& scene) { return scene.light_clock_; }
  static void update_light(Scene2& scene) { scene.update_light(); }
  static void build_height_field(Scene2& scene) { scene.build_height_field(); }
  static void move_blobs(Scene2& scene) { scene.move_blobs(); }

  // Scene 3.
  static const WaveTables& waves(const Scene3& scene) { return scene.waves_; }
  // The emblem's and the banner's frames can be run apart. This one hands back the scene's events,
  // while banner_frame returns nothing.
  static SceneEvents emblem_frame(Scene3& scene, display::Display& display) {
    return scene.emblem_frame(display);
  }
  static void banner_frame(Scene3& scene, display::Display& display) {
    scene.banner_frame(display);
  }
  static std::int32_t emblem_top(const Scene3& scene) { return scene.emblem_top_; }
  static std::int32_t emblem_phase(const Scene3& scene) { return scene.emblem_phase_; }
  static std::int32_t banner_left(const Scene3& scene) { return scene.banner_left_; }
  static std::int32_t banner_phase(const Scene3& scene) { return scene.banner_phase_; }
  // Moves the top edge alone; the phase stays, so a jump does not put the emblem in the state it
  // would have reached by running there.
  static void move_emblem_to(Scene3& scene, std::int32_t top) { scene.emblem_top_ = top; }
  static void move_banner_to(Scene3& scene, std::int32_t left) { scene.banner_left_ = left; }
};

}  // namespace effects

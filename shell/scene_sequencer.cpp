#include "shell/scene_sequencer.h"

#include "shell/data.h"

namespace shell {

using namespace platform;

namespace {

// The scroll text runs along the bottom rows, the scene-2 messages through the middle.
constexpr std::int32_t scroll_text_top = 180;
constexpr std::int32_t message_top = 80, message_bottom = 110;

}  // namespace

void SceneSequencer::start_scene1() {
  scene_number_ = 1;
  stage_.display.open_display(stage_.control.window(), display::ColourTablesOnOpen::build,
                              stage_.display_failure);
  stage_.scene1.build_ball_sprite();
  stage_.scene1.init_balls();
  scroller_position_ = 0;
}

void SceneSequencer::render_frame() {
  if (stage_.control.has_shut_down()) return;
  switch (scene_number_) {
    case 1:
      scene1_frame();
      break;
    case 2:
      scene2_frame();
      break;
    case 3:
      scene3_frame();
      break;
    case 4:
      stage_.control.shutdown();
      stage_.windowing.post_quit_message(0);
      break;
    default:
      break;
  }
  stage_.display.present_frame();
}

void SceneSequencer::scene1_frame() {
  display::Display& display = stage_.display;
  effects::Scene1& scene = stage_.scene1;
  if (display.lock_frame_buffer(display.back_buffer())) {
    scene.draw_tunnel_background(display.frame_buffer(), stage_.colours);
    display.unlock_frame_buffer(display.back_buffer());
  }
  scene.advance_tunnel();
  if (scene.update_balls(scene.ball_angle())) {
    // The choreography is over: this frame shows the new display as it opened.
    to_scene2();
    return;
  }
  scene.advance_ball_angle();
  if (display.lock_frame_buffer(display.back_buffer())) {
    scene.draw_balls(display.frame_buffer(), stage_.colours);
    display.unlock_frame_buffer(display.back_buffer());
  }
  draw_scroll_text();
}

void SceneSequencer::draw_scroll_text() {
  const Surface back = stage_.display.back_buffer();
  DeviceContext context = DeviceContext::none;
  if (back == Surface::none || stage_.display.device().get_dc(back, context) != ok) return;
  if (scroller_position_ > 1200) {
    scroller_position_ = 0;
    ++text_index_;
    if (text_index_ > 2) text_index_ = 1;
  }
  scroller_position_ += 2;
  stage_.text.set_bk_mode(context, bk_transparent);
  stage_.text.set_text_colour(context, rgb(255, 255, 255));
  // The bottom rows of the screen, widened by the scroller's travel on each side.
  Rect rect;
  set_rect(rect, 0, scroll_text_top, screen_width, screen_height);
  inflate_rect(rect, scroller_position_, 1);
  stage_.text.draw_text(context, data::text(text_index_), -1, rect, dt_left);
  stage_.display.device().release_dc(back, context);
}

void SceneSequencer::scene2_frame() {
  stage_.scene2.scene2_frame(stage_.display, light_motion_flag_ != 0);
  draw_message();
}

void SceneSequencer::draw_message() {
  const Surface back = stage_.display.back_buffer();
  DeviceContext context = DeviceContext::none;
  if (back == Surface::none || stage_.display.device().get_dc(back, context) != ok) return;
  if (message_counter_ > 160) {
    message_counter_ = 0;
    message_right_edge_ = screen_width;
    ++text_index_;
    if (text_index_ > 15) {
      to_scene3();
      stage_.display.device().release_dc(back, context);
      return;
    }
  }
  if (text_index_ == 6) light_motion_flag_ = 1;
  ++message_counter_;
  --message_right_edge_;
  stage_.text.set_bk_mode(context, bk_transparent);
  const auto blue = static_cast<std::uint8_t>(stage_.random.next(255));
  const auto green = static_cast<std::uint8_t>(stage_.random.next(255));
  const auto red = static_cast<std::uint8_t>(stage_.random.next(255));
  stage_.text.set_text_colour(context, rgb(red, green, blue));
  Rect rect;
  set_rect(rect, message_counter_, message_top, message_right_edge_, message_bottom);
  stage_.text.draw_text(context, data::text(text_index_), -1, rect, dt_center);
  stage_.display.device().release_dc(back, context);
}

void SceneSequencer::scene3_frame() {
  // The scene's timeline is acted on before anything of the frame is drawn.
  const effects::Scene3Events events = stage_.scene3.advance_emblem();
  if (events.stop_music) stage_.music.stop_playback();
  if (events.show_over) scene_number_ = 4;  // the next frame ends the show
  stage_.scene3.draw_emblem(stage_.display);
  stage_.scene3.banner_frame(stage_.display);
}

void SceneSequencer::to_scene2() {
  stage_.scene2.start_scene2(stage_.random);
  stage_.display.display_bit_depth = 8;
  stage_.display.close_display(stage_.control.window());
  stage_.display.open_display(stage_.control.window(), display::ColourTablesOnOpen::keep,
                              stage_.display_failure);
  stage_.display.attach_palette(display::scene_palette());
  stage_.scene2.set_light(screen_width / 2, screen_height / 2, 0);
  text_index_ = 3;
  scene_number_ = 2;
}

void SceneSequencer::to_scene3() {
  stage_.scene3.start_scene3();
  scene_number_ = 3;
}

}  // namespace shell

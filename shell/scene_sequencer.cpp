#include "shell/scene_sequencer.h"

#include "shell/data.h"

namespace shell {

using namespace platform;

void SceneSequencer::render_frame() {
  if (stage_.control.has_shut_down()) return;
  switch (scene_number) {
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
  if (scene.update_balls(scene.ball_angle)) {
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
  if (scroller_position > 1200) {
    scroller_position = 0;
    ++text_index;
    if (text_index > 2) text_index = 1;
  }
  scroller_position += 2;
  stage_.text.set_bk_mode(context, bk_transparent);
  stage_.text.set_text_colour(context, rgb(255, 255, 255));
  Rect rect;
  set_rect(rect, 0, 180, 320, 200);
  inflate_rect(rect, scroller_position, 1);
  stage_.text.draw_text(context, data::text(text_index), -1, rect, dt_left);
  stage_.display.device().release_dc(back, context);
}

void SceneSequencer::scene2_frame() {
  stage_.scene2.scene2_frame(stage_.display, light_motion_flag != 0);
  draw_message();
}

void SceneSequencer::draw_message() {
  const Surface back = stage_.display.back_buffer();
  DeviceContext context = DeviceContext::none;
  if (back == Surface::none || stage_.display.device().get_dc(back, context) != ok) return;
  if (message_counter > 160) {
    message_counter = 0;
    message_right_edge = 320;
    ++text_index;
    if (text_index > 15) {
      to_scene3();
      stage_.display.device().release_dc(back, context);
      return;
    }
  }
  if (text_index == 6) light_motion_flag = 1;
  ++message_counter;
  --message_right_edge;
  stage_.text.set_bk_mode(context, bk_transparent);
  const auto blue = static_cast<std::uint8_t>(stage_.random.next(255));
  const auto green = static_cast<std::uint8_t>(stage_.random.next(255));
  const auto red = static_cast<std::uint8_t>(stage_.random.next(255));
  stage_.text.set_text_colour(context, rgb(red, green, blue));
  Rect rect;
  set_rect(rect, message_counter, 80, message_right_edge, 110);
  stage_.text.draw_text(context, data::text(text_index), -1, rect, dt_center);
  stage_.display.device().release_dc(back, context);
}

void SceneSequencer::scene3_frame() {
  stage_.scene3.emblem_frame(stage_.display, stage_.music, scene_number);
  stage_.scene3.banner_frame(stage_.display);
}

void SceneSequencer::to_scene2() {
  stage_.scene2.start_scene2(stage_.random);
  // Scene 0 keeps the reopening from rebuilding the colour tables.
  scene_number = 0;
  stage_.display.display_bit_depth = 8;
  stage_.display.close_display(stage_.control.window());
  stage_.display.open_display(stage_.control.window(), scene_number, stage_.display_failure);
  stage_.display.attach_palette(display::scene_palette());
  stage_.scene2.set_light(160, 100, 0);
  text_index = 3;
  scene_number = 2;
}

void SceneSequencer::to_scene3() {
  stage_.scene3.start_scene3();
  scene_number = 3;
}

}  // namespace shell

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
  // Start-up goes on after a failed opening, with the program's end already under way.
  opened(stage_.display.open_display(stage_.control.window()));
  stage_.scene1.start();
  scroller_position_ = 0;
}

// True when the display opened. A failed opening ends the program, before the opening gives
// the device's first interface back, as the device's order of calls has it.
bool SceneSequencer::opened(const display::Opening& opening) {
  if (opening.succeeded()) return true;
  stage_.control.on_display_failure();
  return false;
}

void SceneSequencer::render_frame() {
  if (stage_.control.has_shut_down()) return;
  // Each scene draws and moves in its own order; its text goes over it unless the frame
  // has moved the show on.
  switch (scene_number_) {
    case 1:
      if (!moved_on(stage_.scene1.frame(stage_.display))) draw_scroll_text();
      break;
    case 2:
      if (!moved_on(stage_.scene2.frame(stage_.display))) draw_message();
      break;
    case 3:
      moved_on(stage_.scene3.frame(stage_.display));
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

// Does what the scene's frame asked; true when the show has moved on from the scene.
bool SceneSequencer::moved_on(const effects::SceneEvents& events) {
  if (events.stop_music) stage_.music.stop_playback();
  if (!events.scene_over) return false;
  switch (scene_number_) {
    case 1:
      to_scene2();  // the frame then shows the new display as it opened
      break;
    case 2:
      to_scene3();
      break;
    default:
      scene_number_ = 4;  // the next frame ends the show
      break;
  }
  return true;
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
  if (text_index_ == 6) stage_.scene2.start_light_motion();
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

void SceneSequencer::to_scene2() {
  stage_.scene2.start(stage_.random);
  if (opened(stage_.display.reopen(stage_.control.window(), 8)))
    stage_.display.attach_palette(display::scene_palette());
  text_index_ = 3;
  scene_number_ = 2;
}

void SceneSequencer::to_scene3() {
  stage_.scene3.start();
  scene_number_ = 3;
}

}  // namespace shell

#include "shell/scene_sequencer.h"

#include "shell/data.h"

namespace shell {

using namespace platform;

namespace {

// The scroll text runs along the bottom rows, the scene-2 messages through the middle.
constexpr std::int32_t scroll_text_top = 180;
constexpr std::int32_t message_top = 80, message_bottom = 110;

}  // namespace

void SceneSequencer::start() {
  scene_ = Scene::tunnel_and_balls;
  // Start-up goes on after a failed opening, with the program's end already under way.
  stage_.display.open_display(stage_.control);
  stage_.scene1.start();
  scroller_position_ = 0;
}

void SceneSequencer::render_frame() {
  if (stage_.control.has_shut_down()) return;
  // Each scene draws and moves in its own order; its text goes over it unless the frame
  // has moved the show on.
  switch (scene_) {
    case Scene::tunnel_and_balls:
      if (!moved_on(stage_.scene1.frame(stage_.display))) scroll_text_frame();
      break;
    case Scene::metaballs:
      if (!moved_on(stage_.scene2.frame(stage_.display))) message_frame();
      break;
    case Scene::dot_pictures:
      moved_on(stage_.scene3.frame(stage_.display));
      break;
    case Scene::over:
      stage_.control.shutdown();
      stage_.control.quit();
      break;
  }
  stage_.display.present_frame();
}

void SceneSequencer::on_escape() {
  switch (scene_) {
    case Scene::tunnel_and_balls:
    case Scene::metaballs:
      move_on();
      break;
    case Scene::dot_pictures:
      // The last scene stays until the loop ends.
      stage_.control.quit();
      break;
    case Scene::over:
      break;
  }
}

void SceneSequencer::move_on() {
  switch (scene_) {
    case Scene::tunnel_and_balls:
      enter_metaballs();  // the frame then shows the new display as it opened
      break;
    case Scene::metaballs:
      enter_dot_pictures();
      break;
    case Scene::dot_pictures:
      scene_ = Scene::over;  // the next frame ends the show
      break;
    case Scene::over:
      break;
  }
}

// Does what the scene's frame asked; true when the show has moved on from the scene.
bool SceneSequencer::moved_on(const effects::SceneEvents& events) {
  if (events.stop_music) stage_.music.stop_playback();
  if (!events.scene_over) return false;
  move_on();
  return true;
}

void SceneSequencer::enter_metaballs() {
  stage_.scene2.start(stage_.random);
  if (stage_.display.reopen(8, stage_.control))
    stage_.display.attach_palette(display::scene_palette());
  text_index_ = 3;
  scene_ = Scene::metaballs;
}

void SceneSequencer::enter_dot_pictures() {
  stage_.scene3.start();
  scene_ = Scene::dot_pictures;
}

// Where the screen takes no text, the text and its counters stand still for the frame.
void SceneSequencer::scroll_text_frame() {
  display::Display& display = stage_.display;
  if (!display.begin_text()) return;
  advance_scroll_text();
  draw_scroll_text();
  display.end_text();
}

void SceneSequencer::advance_scroll_text() {
  if (scroller_position_ > 1200) {
    scroller_position_ = 0;
    ++text_index_;
    if (text_index_ > 2) text_index_ = 1;
  }
  scroller_position_ += 2;
}

void SceneSequencer::draw_scroll_text() const {
  // The bottom rows of the screen, widened by the scroller's travel on each side.
  Rect rect;
  set_rect(rect, 0, scroll_text_top, screen_width, screen_height);
  inflate_rect(rect, scroller_position_, 1);
  stage_.display.draw_text(data::text(text_index_), rect, rgb(255, 255, 255),
                           TextAlignment::left);
}

void SceneSequencer::message_frame() {
  display::Display& display = stage_.display;
  if (!display.begin_text()) return;
  if (!advance_message()) {
    enter_dot_pictures();  // no message in this frame
    display.end_text();
    return;
  }
  // A new colour every frame, drawn blue first, then green, then red.
  const auto blue = static_cast<std::uint8_t>(stage_.random.next(255));
  const auto green = static_cast<std::uint8_t>(stage_.random.next(255));
  const auto red = static_cast<std::uint8_t>(stage_.random.next(255));
  draw_message(rgb(red, green, blue));
  display.end_text();
}

bool SceneSequencer::advance_message() {
  if (message_counter_ > 160) {
    message_counter_ = 0;
    message_right_edge_ = screen_width;
    ++text_index_;
    if (text_index_ > 15) return false;
  }
  if (text_index_ == 6) stage_.scene2.start_light_motion();
  ++message_counter_;
  --message_right_edge_;
  return true;
}

void SceneSequencer::draw_message(ColourRef colour) const {
  Rect rect;
  set_rect(rect, message_counter_, message_top, message_right_edge_, message_bottom);
  stage_.display.draw_text(data::text(text_index_), rect, colour, TextAlignment::centre);
}

}  // namespace shell

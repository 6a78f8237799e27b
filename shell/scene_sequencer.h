#pragma once
// Decides what every frame shows: draws the current scene, puts its text over it, presents
// it, and moves the show from scene to scene.
#include <cstdint>

#include "display/display.h"
#include "effects/random.h"
#include "effects/scene1.h"
#include "effects/scene2.h"
#include "effects/scene3.h"
#include "music/updater.h"
#include "platform/display_mode.h"
#include "platform/screen.h"

namespace shell {

// What the sequencer needs of the program around it.
// A step of opening the display refused (on_display_failure): the program shuts down and
// closes its window.
class ShowControl : public platform::OpeningRefusal {
 public:
  virtual void shutdown() = 0;
  virtual bool has_shut_down() const = 0;
  // The show ends once the events waiting have been taken.
  virtual void quit() = 0;

 protected:
  ~ShowControl() = default;
};

struct Stage {
  display::Display& display;
  effects::Scene1& scene1;
  effects::Scene2& scene2;
  effects::Scene3& scene3;
  effects::Random& random;
  music::Updater& music;
  ShowControl& control;
};

// The scenes of the show in their order, and its end.
enum class Scene : std::uint8_t { tunnel_and_balls, metaballs, dot_pictures, over };

// The one owner of the show's timeline: the scene shown, and every move from one scene to
// the next, whether Escape asks for it or a scene has run its course.
class SceneSequencer {
 public:
  explicit SceneSequencer(const Stage& stage) : stage_(stage) {}

  // The first scene as start-up sets it up: the display opens at its 16 bits and builds the
  // colour tables, the balls take their places and the scroll text starts from the right edge.
  void start();
  // Draws the current scene, puts its text over it and presents the frame; the frame that
  // finds the show over ends it.
  void render_frame();
  // Escape moves on to the next scene; in the last one it ends the program, and once the
  // show is over it does nothing.
  void on_escape();

  Scene scene() const { return scene_; }

 private:
  friend struct TestAccess;

  // Moves the show on from the current scene to the next one.
  void move_on();
  void enter_metaballs();
  void enter_dot_pictures();
  bool moved_on(const effects::SceneEvents& events);
  // The text steps: counters first, then the drawing, which changes nothing.
  void scroll_text_frame();
  void advance_scroll_text();
  void draw_scroll_text() const;
  void message_frame();
  bool advance_message();  // false once the last message has had its frames
  void draw_message(platform::ColourRef colour) const;

  Stage stage_;
  Scene scene_ = Scene::tunnel_and_balls;
  std::uint8_t text_index_ = 1;
  std::int32_t scroller_position_ = 0;
  std::int32_t message_counter_ = 0;
  std::int32_t message_right_edge_ = platform::screen_width;
};

}  // namespace shell

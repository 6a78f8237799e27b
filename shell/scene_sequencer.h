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
#include "platform/text.h"
#include "platform/windowing.h"

namespace shell {

// What the sequencer needs of the program around it.
class ShowControl {
 public:
  virtual void shutdown() = 0;
  virtual bool has_shut_down() const = 0;
  virtual platform::WindowHandle window() const = 0;
  // A step of opening the display failed: the program shuts down and destroys its window.
  virtual void on_display_failure() = 0;

 protected:
  ~ShowControl() = default;
};

struct Stage {
  display::Display& display;
  platform::TextDrawing& text;
  platform::Windowing& windowing;
  effects::Scene1& scene1;
  effects::Scene2& scene2;
  effects::Scene3& scene3;
  effects::Random& random;
  music::Updater& music;
  ShowControl& control;
};

class SceneSequencer {
 public:
  explicit SceneSequencer(const Stage& stage) : stage_(stage) {}

  // Scene 1 as start-up sets it up: the display opens at its 16 bits and builds the colour
  // tables, the balls take their places and the scroll text starts from the right edge.
  void start_scene1();
  void render_frame();
  void to_scene2();
  void to_scene3();

  // 1, 2, 3: the scene being shown; 4: the show is over.
  std::uint8_t scene_number() const { return scene_number_; }
  std::uint8_t text_index() const { return text_index_; }
  std::int32_t scroller_position() const { return scroller_position_; }
  std::int32_t message_counter() const { return message_counter_; }
  std::int32_t message_right_edge() const { return message_right_edge_; }

 private:
  friend struct TestAccess;

  bool moved_on(const effects::SceneEvents& events);
  bool opened(const display::Opening& opening);
  void draw_scroll_text();
  void draw_message();

  Stage stage_;
  std::uint8_t scene_number_ = 1;
  std::uint8_t text_index_ = 1;
  std::int32_t scroller_position_ = 0;
  std::int32_t message_counter_ = 0;
  std::int32_t message_right_edge_ = platform::screen_width;
};

}  // namespace shell

#pragma once
// Decides what every frame shows: draws the current scene, puts its text over it, presents
// it, and moves the show from scene to scene.
#include <cstdint>

#include "display/colour_tables.h"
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

 protected:
  ~ShowControl() = default;
};

struct Stage {
  display::Display& display;
  display::ColourTables& colours;
  platform::TextDrawing& text;
  platform::Windowing& windowing;
  effects::Scene1& scene1;
  effects::Scene2& scene2;
  effects::Scene3& scene3;
  effects::Random& random;
  music::Updater& music;
  display::DisplayFailureHandler& display_failure;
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
  bool light_motion() const { return light_motion_flag_ != 0; }
  // For tests: as if scene 3 had run its course, so that the next frame ends the show.
  void skip_to_show_end() { scene_number_ = 4; }

 private:
  void scene1_frame();
  void scene2_frame();
  void scene3_frame();
  void draw_scroll_text();
  void draw_message();

  Stage stage_;
  std::uint8_t scene_number_ = 1;
  std::uint8_t text_index_ = 1;
  std::int32_t scroller_position_ = 0;
  std::int32_t message_counter_ = 0;
  std::int32_t message_right_edge_ = platform::screen_width;
  std::uint8_t light_motion_flag_ = 0;
};

}  // namespace shell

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

  void render_frame();
  void to_scene2();
  void to_scene3();

  std::uint8_t scene_number = 1;
  std::uint8_t text_index = 1;
  std::int32_t scroller_position = 0;
  std::int32_t message_counter = 0;
  std::int32_t message_right_edge = 320;
  std::uint8_t light_motion_flag = 0;

 private:
  void scene1_frame();
  void scene2_frame();
  void scene3_frame();
  void draw_scroll_text();
  void draw_message();

  Stage stage_;
};

}  // namespace shell

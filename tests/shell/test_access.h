#pragma once
// The tests' one way into the show's parts and the scene sequencer, which their interfaces
// keep to themselves.
#include <cstdint>

#include "shell/scene_sequencer.h"
#include "shell/show.h"

namespace shell {

struct TestAccess {
  static const music::Song& song(const Show& show) { return show.song_; }
  static const music::Updater& sequencer(const Show& show) { return show.sequencer_; }
  static SceneSequencer& scenes(Show& show) { return show.scenes_; }
  static const effects::Scene2& scene2(const Show& show) { return show.scene2_; }
  static effects::Scene3& scene3(Show& show) { return show.scene3_; }
  // The event as the loop hands it to the show, without the frames around it.
  static void take(Show& show, platform::WindowEvent event) { show.on_event(event); }
  static bool quit_asked(const Show& show) { return show.quit_asked_; }
  // As if the last scene had run its course, so that the next frame ends the show.
  static void skip_to_show_end(SceneSequencer& scenes) { scenes.scene_ = Scene::over; }
  // The text steps' counters.
  static std::uint8_t text_index(const SceneSequencer& scenes) { return scenes.text_index_; }
  static std::int32_t scroller_position(const SceneSequencer& scenes) { return scenes.scroller_position_; }
  static std::int32_t message_counter(const SceneSequencer& scenes) { return scenes.message_counter_; }
  static std::int32_t message_right_edge(const SceneSequencer& scenes) { return scenes.message_right_edge_; }
};

}  // namespace shell

#pragma once
// The tests' one way into the show's parts and the scene sequencer, which their interfaces
// keep to themselves.
#include "shell/scene_sequencer.h"
#include "shell/show.h"

namespace shell {

struct TestAccess {
  static const music::Song& song(const Show& show) { return show.song_; }
  static const music::Updater& sequencer(const Show& show) { return show.sequencer_; }
  static SceneSequencer& scenes(Show& show) { return show.scenes_; }
  static const effects::Scene2& scene2(const Show& show) { return show.scene2_; }
  static effects::Scene3& scene3(Show& show) { return show.scene3_; }
  // As if scene 3 had run its course, so that the next frame ends the show.
  static void skip_to_show_end(SceneSequencer& scenes) { scenes.scene_number_ = 4; }
};

}  // namespace shell

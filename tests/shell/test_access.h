#pragma once
// The tests' one way into the show's parts, which its interface keeps to itself.
#include "shell/show.h"

namespace shell {

struct TestAccess {
  static const music::Song& song(const Show& show) { return show.song_; }
  static const music::Updater& sequencer(const Show& show) { return show.sequencer_; }
  static SceneSequencer& scenes(Show& show) { return show.scenes_; }
  static const effects::Scene2& scene2(const Show& show) { return show.scene2_; }
  static effects::Scene3& scene3(Show& show) { return show.scene3_; }
};

}  // namespace shell

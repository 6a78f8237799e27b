#pragma once
// The one way into the scene sequencer for tests.
#include "shell/scene_sequencer.h"

namespace shell {

struct TestAccess {
  // As if scene 3 had run its course, so that the next frame ends the show.
  static void skip_to_show_end(SceneSequencer& scenes) { scenes.scene_number_ = 4; }
};

}  // namespace shell

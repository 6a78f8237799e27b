#pragma once
// What a scene's frame asks of the show. The scenes draw and move; what lies beyond them
// (the next scene, the music) is the scene sequencer's to do once the frame is drawn.

namespace effects {

struct SceneEvents {
  bool scene_over = false;  // the scene has run its course: the show moves on
  bool stop_music = false;  // the music stops; asked again in every later frame
};

}  // namespace effects

#pragma once
// The two ways of widening the 320x200 frame to the window's 4:3 area, and the choice
// between them: the taps on the CPU, or the renderer's own scaling on the graphics hardware.
#include <SDL.h>

#include <array>

#include "backends/memory/frame_view.h"
#include "backends/pacing/frame_stats.h"
#include "backends/widening/widening.h"

namespace backends::sdl {

// How the picture is widened to the window: a choice whoever makes the presenter names (the
// show's is automatic, where the SDL platform makes its presenter).
enum class Scaling {
  automatic,  // on the graphics hardware a trial: both ways on a few frames at each new size,
              // the cheaper kept; the CPU way where the renderer itself draws on the CPU
  cpu,        // through the taps into a streaming texture of the area's size, shown 1:1
  renderer,   // the renderer's own: nearest into a whole-factor target, then linear
};

class WideningChoice {
 public:
  WideningChoice() = default;
  ~WideningChoice() { detach(); }
  WideningChoice(const WideningChoice&) = delete;
  WideningChoice& operator=(const WideningChoice&) = delete;

  // Draws with the renderer from now on (on_gpu: it draws on the graphics hardware); false
  // when it cannot take the frame.
  bool attach(SDL_Renderer* renderer, bool on_gpu);
  // Lets go of the renderer and everything made with it.
  void detach();
  // What was made for the last size goes (first thing at a new size).
  void drop_sized();
  // At a new size of the output (width x height, the 4:3 area in it): the textures for the
  // ways that `wanted` allows, within the renderer's largest texture, the picture no larger
  // than the screen (0: no limit); automatic's trial of both where both are at hand.
  void fit(const widening::Area& area, int width, int height, int max_texture_width,
           int max_texture_height, int screen_width, int screen_height, Scaling wanted);
  // The frame widened into the area the way of the moment, the bars beside it black.
  void draw(const memory::FrameView& frame);
  // How long showing the last frame took: during a trial, a turn to the other way, and the
  // cheaper way kept once both were tried on the same number of frames.
  void showed(pacing::Clock::duration showing);
  // How the last frame was widened: Scaling::cpu or Scaling::renderer.
  Scaling scaling() const { return scaling_; }

 private:
  void draw(const memory::FrameView& frame, Scaling scaling);

  SDL_Renderer* renderer_ = nullptr;
  bool on_gpu_ = false;
  SDL_Texture* frame_ = nullptr;    // 320x200, streaming, widened nearest-neighbour
  SDL_Texture* widened_ = nullptr;  // whole-factor target, scaled linearly to the area
  SDL_Texture* shown_ = nullptr;    // the area's size (at most the screen's), streaming,
                                    // widened on the CPU
  widening::Area area_{};
  std::array<SDL_Rect, 2> bars_{};  // the output beside or above and below the area
  int bar_count_ = 0;
  widening::Widening widening_;  // made when the output changes size
  // The trial of both ways at a new size: the showing times of each, then the choice.
  static constexpr int trial_frames = 9;
  Scaling scaling_ = Scaling::cpu;
  int trial_ = 0;
  std::array<std::array<pacing::Clock::duration, trial_frames>, 2> trial_times_{};
};

}  // namespace backends::sdl

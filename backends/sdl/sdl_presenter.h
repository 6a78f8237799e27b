#pragma once
// Shows each presented 320x200 frame in a real window: 4:3 in the largest area that fits,
// black elsewhere, pixels sharp and rows even. The show's count follows a virtual 70 Hz
// refresh in real time; the screen shows the newest frame due, on the monitor's own refresh
// where presenting waits for it. The jobs are apart: the window and the whole screen
// (sdl_window.h), the renderer (sdl_renderer.h), the ways to widen and the choice between
// them (sdl_widening_choice.h), the pacing and its statistics (pacing/present_pacing.h).
#include <SDL.h>

#include <string>

#include "backends/memory/frame_view.h"
#include "backends/pacing/frame_stats.h"
#include "backends/pacing/present_pacing.h"
#include "backends/sdl/sdl_widening_choice.h"
#include "backends/sdl/sdl_window.h"
#include "backends/widening/widening.h"
#include "platform/display_mode.h"

namespace backends::sdl {

using pacing::Clock;
using pacing::FrameStats;
using pacing::PaceClock;
using widening::Area;
using widening::Factors;

struct PresenterOptions {
  int refresh_hz = platform::refresh_hz;  // the virtual refresh the show's count follows
  PaceClock* clock = nullptr;             // the real clock when null; must outlive the presenter
  bool vsync = true;                      // present on the monitor's refresh where offered
};

class SdlPresenter final : public memory::PresentSink {
 public:
  // scaling: how it widens the picture, named by whoever makes it (the show's platform picks
  // automatic, the tests and benches each way).
  SdlPresenter(Scaling scaling, const PresenterOptions& options);
  ~SdlPresenter();
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // A hidden window covering the desktop (whole_screen), or a resizable 640x480 window,
  // which is also what a failing whole screen falls back to; false when no window or
  // renderer can be had. The renderer is SDL's first choice, but for OpenGL drawn on the
  // CPU, where SDL's own software renderer shows frames far cheaper. Needs SDL's video
  // subsystem. The monitor is SDL's index, from 0.
  bool create_window(const char* title, bool whole_screen = true, int monitor = 0);
  void show_window();
  void destroy_window();
  // Between the whole screen and a window, keeping the window's last size and place;
  // false when the window system refuses (nothing changes then).
  bool set_whole_screen(bool whole_screen) { return window_.set_whole_screen(whole_screen); }
  bool whole_screen() const { return window_.whole_screen(); }
  // SDL's index of the monitor the window is on, or -1 without a window.
  int monitor() const { return window_.monitor(); }

  // The show's frame: shown when it is the newest one due by the time the screen can show
  // it, after waiting for that time; otherwise skipped at once. Without a window it only
  // keeps the time.
  void present(const memory::FrameView& frame) override;

  SDL_Window* window() const { return window_.get(); }
  SDL_Renderer* renderer() const { return renderer_; }
  // Where the last frame was drawn in the window.
  Area area() const { return area_; }
  const FrameStats& stats() const { return pacing_.stats(); }
  int refresh_hz() const { return pacing_.refresh_hz(); }
  // The monitor's refresh that frames are shown on (0: paced by the clock).
  int display_hz() const;
  // How the last frame was widened: Scaling::cpu or Scaling::renderer.
  Scaling scaling() const { return widening_.scaling(); }
  // One line: the renderer, how it widens and what paces the frames (the last window's
  // once it is gone).
  std::string describe() const;

 private:
  void fit_output();

  Scaling wanted_;
  PresenterOptions options_;
  pacing::PresentPacing pacing_;
  SdlWindow window_;
  SDL_Renderer* renderer_ = nullptr;
  int display_hz_ = 0;   // the monitor's, when presenting waits for it
  bool on_gpu_ = false;  // the renderer draws on the graphics hardware
  WideningChoice widening_;
  int output_width_ = 0;
  int output_height_ = 0;
  Area area_{};
  std::string described_;
};

}  // namespace backends::sdl

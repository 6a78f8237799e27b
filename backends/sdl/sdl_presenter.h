#pragma once
// Shows each flipped 320x200 frame in a real window: 4:3 in the largest area that fits,
// black elsewhere, pixels sharp and rows even. The show's count follows an emulated 70 Hz
// refresh in real time; the screen shows the newest frame due, on the monitor's own refresh
// where presenting waits for it.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/backend.h"
#include "backends/emulated/emulated_display.h"
#include "backends/emulated/frame_view.h"
#include "backends/pacing/frame_pacer.h"
#include "backends/pacing/frame_stats.h"
#include "backends/widening/widening.h"
#include "platform/display_mode.h"

namespace backends::sdl {

using pacing::Clock;
using pacing::FrameStats;
using pacing::PaceClock;
using widening::Area;
using widening::Factors;
using widening::Widening;

// How the picture is widened to the window.
enum class Scaling {
  automatic,  // on the graphics hardware whichever costs less, tried at each new size;
              // the CPU way where the renderer itself draws on the CPU
  cpu,        // through the taps into a streaming texture of the area's size, shown 1:1
  renderer,   // the renderer's own: nearest into a whole-factor target, then linear
};

struct PresenterOptions {
  int refresh_hz = platform::refresh_hz;  // the emulated refresh the show's count follows
  PaceClock* clock = nullptr;             // the real clock when null; must outlive the presenter
  bool vsync = true;                      // present on the monitor's refresh where offered
  Scaling scaling = Scaling::automatic;
};

class SdlPresenter final : public emulated::PresentSink {
 public:
  explicit SdlPresenter(const PresenterOptions& options = PresenterOptions{});
  ~SdlPresenter();
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // A hidden window covering the desktop (whole_screen), or a resizable 640x480 window,
  // which is also what a failing whole screen falls back to; false when no window or
  // renderer can be had. The renderer is SDL's first choice, but for OpenGL drawn on the
  // CPU, where SDL's own software renderer shows frames far cheaper. Needs SDL's video
  // subsystem.
  bool create_window(const char* title, bool whole_screen = true);
  void show_window();
  void destroy_window();
  // Between the whole screen and a window, keeping the window's last size and place;
  // false when the window system refuses (nothing changes then).
  bool set_whole_screen(bool whole_screen);

  // The show's frame: shown when it is the newest one due by the time the screen can show
  // it, after waiting for that time; otherwise skipped at once. Without a window it only
  // keeps the time.
  void present(const emulated::FrameView& frame) override;

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  bool fullscreen() const { return fullscreen_; }
  // Where the last frame was drawn in the window.
  Area area() const { return area_; }
  const FrameStats& stats() const { return stats_; }
  int refresh_hz() const { return pacer_.refresh_hz(); }
  // The monitor's refresh that frames are shown on (0: paced by the clock).
  int display_hz() const;
  // How the last frame was widened: Scaling::cpu or Scaling::renderer.
  Scaling scaling() const { return scaling_; }
  // One line: the renderer, how it widens and what paces the frames (the last window's
  // once it is gone).
  std::string describe() const;

 private:
  void fit_output();
  void draw(const emulated::FrameView& frame, Scaling scaling);
  // Keeps the cheaper way once both were tried on the same number of frames.
  void choose_scaling(Clock::duration showing);

  PaceClock real_clock_;
  PaceClock& clock_;
  PresenterOptions options_;
  pacing::FramePacer pacer_;  // in ticks of Clock
  FrameStats stats_;
  bool drawn_before_ = false;
  Clock::time_point last_returned_{};
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  int display_hz_ = 0;               // the monitor's, when presenting waits for it
  bool on_gpu_ = false;              // the renderer draws on the graphics hardware
  SDL_Texture* frame_ = nullptr;     // 320x200, streaming, widened nearest-neighbour
  SDL_Texture* widened_ = nullptr;   // whole-factor target, scaled linearly to the area
  SDL_Texture* shown_ = nullptr;     // the area's size, streaming, widened on the CPU
  bool fullscreen_ = false;
  SDL_Rect windowed_{};  // where the window goes back to from the whole screen
  int output_width_ = 0;
  int output_height_ = 0;
  Area area_{};
  std::string described_;
  std::array<SDL_Rect, 2> bars_{};  // the output beside or above and below the area
  int bar_count_ = 0;
  Widening widening_;  // made when the output changes size
  // The trial of both ways at a new size: the showing times of each, then the choice.
  static constexpr int trial_frames = 9;
  Scaling scaling_ = Scaling::cpu;
  int trial_ = 0;
  std::array<std::array<Clock::duration, trial_frames>, 2> trial_times_{};
};

}  // namespace backends::sdl

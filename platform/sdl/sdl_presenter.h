#pragma once
// Shows each flipped 320x200 frame in a real window: 4:3 in the largest area that fits,
// black elsewhere, pixels sharp and rows even, paced to an emulated 70 Hz refresh.
#include <SDL.h>

#include <chrono>
#include <cstdint>

#include "platform/display_mode.h"
#include "platform/memory/memory_display.h"
#include "platform/pacing/frame_pacer.h"
#include "platform/sdl/sdl_timing.h"

namespace platform::sdl {

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Area&, const Area&) = default;
};

// The largest 4:3 area inside an output of the given size, centred.
Area four_by_three_area(int output_width, int output_height);

struct Factors {
  int x = 1;
  int y = 1;
  friend bool operator==(const Factors&, const Factors&) = default;
};

// Whole factors that widen 320x200 to at least the area, so that the final linear step
// only ever shrinks a little; kept within the largest texture (0: no limit).
Factors widening_factors(const Area& area, int max_texture_width, int max_texture_height);

// A frame as ARGB8888 rows: RGB565 widened by bit replication, 8-bit indices through the
// attached palette (black without one). Writes 320x200 pixels at out with out_pitch bytes per row.
void convert_frame(const memory::FrameView& frame, std::uint8_t* out, int out_pitch);

class SdlPresenter final : public memory::PresentSink {
 public:
  // The clock, when given, must outlive the presenter.
  explicit SdlPresenter(int refresh_hz = platform::refresh_hz, PaceClock* clock = nullptr);
  ~SdlPresenter();
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // A hidden window covering the desktop (whole_screen), or a resizable 640x480 window,
  // which is also what a failing whole screen falls back to; false when no window or
  // renderer can be had. Needs SDL's video subsystem.
  bool create_window(const char* title, bool whole_screen = true);
  void show_window();
  void destroy_window();
  // Between the whole screen and a window, keeping the window's last size and place;
  // false when the window system refuses (nothing changes then).
  bool set_whole_screen(bool whole_screen);

  // Draws the frame, waits for the next tick and shows it. Without a window it only waits.
  void present(const memory::FrameView& frame) override;

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  bool fullscreen() const { return fullscreen_; }
  // Where the last frame was drawn in the window.
  Area area() const { return area_; }
  const FrameStats& stats() const { return stats_; }
  int refresh_hz() const { return pacer_.refresh_hz(); }

 private:
  void fit_output();

  PaceClock real_clock_;
  PaceClock& clock_;
  pacing::FramePacer pacer_;  // in ticks of Clock
  FrameStats stats_;
  bool shown_before_ = false;
  Clock::time_point last_shown_{};
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;     // 320x200, streaming, widened nearest-neighbour
  SDL_Texture* widened_ = nullptr;   // whole-factor target, scaled linearly to the area
  bool fullscreen_ = false;
  SDL_Rect windowed_{};  // where the window goes back to from the whole screen
  int output_width_ = 0;
  int output_height_ = 0;
  Area area_{};
};

}  // namespace platform::sdl

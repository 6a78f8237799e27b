#pragma once
// The show's window: on the whole screen or a window of its own, and back.
#include <SDL.h>

namespace backends::sdl {

class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow() { destroy(); }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // A hidden window covering the monitor (whole_screen), or a resizable 640x480 window
  // centred on it, which is also what a failing whole screen falls back to; false when there
  // is none. The monitor is SDL's index, from 0. The window carries the program's icon.
  bool create(const char* title, bool whole_screen, int monitor = 0);
  void destroy();
  // Between the whole screen and a window, keeping the window's last size and place, on the
  // monitor the window is on; false when the window system refuses (nothing changes then).
  bool set_whole_screen(bool whole_screen);
  bool whole_screen() const { return whole_screen_; }
  SDL_Window* get() const { return window_; }
  // SDL's index of the monitor the window is on (most of it), or -1 without a window.
  int monitor() const { return window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : -1; }

 private:
  SDL_Window* window_ = nullptr;
  bool whole_screen_ = false;
  SDL_Rect windowed_{};  // where the window goes back to from the whole screen
};

}  // namespace backends::sdl

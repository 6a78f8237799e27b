#include "backends/sdl/sdl_window.h"

#include <algorithm>

namespace backends::sdl {

namespace {

// The window's first size: twice 320x240, the picture's 4:3 shape.
constexpr int windowed_width = 640;
constexpr int windowed_height = 480;

}  // namespace

bool SdlWindow::create(const char* title, bool whole_screen) {
  destroy();
  const char* name = title != nullptr ? title : "";
  // Resizable in both modes, so that leaving the whole screen gives a window like --window's.
  const Uint32 common = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  windowed_ = SDL_Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowed_width,
                       windowed_height};
  if (whole_screen) {
    // Made as large as the desktop, so that it covers the screen even where no window
    // manager applies the fullscreen state.
    SDL_Rect bounds = windowed_;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) bounds = windowed_;
    window_ = SDL_CreateWindow(name, bounds.x, bounds.y, bounds.w, bounds.h,
                               common | SDL_WINDOW_FULLSCREEN_DESKTOP);
    whole_screen_ = window_ != nullptr;
  }
  if (window_ == nullptr)
    window_ = SDL_CreateWindow(name, windowed_.x, windowed_.y, windowed_.w, windowed_.h, common);
  return window_ != nullptr;
}

void SdlWindow::destroy() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  whole_screen_ = false;
}

bool SdlWindow::set_whole_screen(bool whole_screen) {
  if (window_ == nullptr) return false;
  if (whole_screen == whole_screen_) return true;
  if (whole_screen) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    // Covering the display first serves where no window manager applies the fullscreen
    // state; once fullscreen, SDL would only remember a new size for later.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) == 0) {
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
    }
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
      return false;
    }
  } else {
    if (SDL_SetWindowFullscreen(window_, 0) != 0) return false;
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  whole_screen_ = whole_screen;
  return true;
}

}  // namespace backends::sdl

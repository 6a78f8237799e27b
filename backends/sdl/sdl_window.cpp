#include "backends/sdl/sdl_window.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "backends/sdl/sdl_monitor.h"

namespace resources {
// The program's icon, drawn from the show's emblem at build time as for the desktop's
// icons: icon_size square, RGBA rows from the top.
std::span<const std::uint8_t> window_icon();
}  // namespace resources

namespace backends::sdl {

namespace {

// The window's first size: twice 320x240, the picture's 4:3 shape.
constexpr int windowed_width = 640;
constexpr int windowed_height = 480;
// As CMakeLists.txt has intro-make-icon draw it.
constexpr int icon_size = 64;

// Window managers show it in the title bar, the task bar and the window switcher.
void set_icon(SDL_Window* window) {
  const std::span<const std::uint8_t> pixels = resources::window_icon();
  if (pixels.size() != static_cast<std::size_t>(icon_size) * icon_size * 4) return;
  // SDL only reads the pixels.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(pixels.data()), icon_size, icon_size, 32, icon_size * 4,
      SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

bool SdlWindow::create(const char* title, bool whole_screen, int monitor) {
  destroy();
  const char* name = title != nullptr ? title : "";
  // Resizable in both modes, so that leaving the whole screen gives a window like --window's.
  const Uint32 common = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  windowed_ = SDL_Rect{static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(monitor)),
                       static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(monitor)), windowed_width,
                       windowed_height};
  if (whole_screen) {
    // Made as large as the desktop, so that it covers the screen even where no window
    // manager applies the fullscreen state.
    SDL_Rect bounds = windowed_;
    if (SDL_GetDisplayBounds(monitor, &bounds) != 0) bounds = windowed_;
    window_ = SDL_CreateWindow(name, bounds.x, bounds.y, bounds.w, bounds.h,
                               common | SDL_WINDOW_FULLSCREEN_DESKTOP);
    whole_screen_ = window_ != nullptr;
  }
  if (window_ == nullptr)
    window_ = SDL_CreateWindow(name, windowed_.x, windowed_.y, windowed_.w, windowed_.h, common);
  if (window_ == nullptr) return false;
  set_icon(window_);
  return true;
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
    // Back to a window on the monitor the picture was on, wherever the window last was.
    const int monitor = SDL_GetWindowDisplayIndex(window_);
    if (SDL_SetWindowFullscreen(window_, 0) != 0) return false;
    SDL_Rect bounds{};
    if (monitor >= 0 && SDL_GetDisplayBounds(monitor, &bounds) == 0)
      windowed_ = keep_on_monitor(windowed_, bounds);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  whole_screen_ = whole_screen;
  return true;
}

}  // namespace backends::sdl

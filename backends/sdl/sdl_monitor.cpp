/*
 * Picks a monitor and places a window by arithmetic on rectangles, which monitor_bounds lists in
 * SDL's own order, so that a position in the list is also the display index.
 */
#include "backends/sdl/sdl_monitor.h"

namespace backends::sdl {

namespace {

std::string describe(int count) {
  return count == 1 ? "no such monitor (there is 1)"
                    : "no such monitor (there are " + std::to_string(count) + ")";
}

}  // namespace

std::optional<Monitor> choose_monitor(std::span<const SDL_Rect> monitors, int number) {
  // Zero needs the first test: it would pass the second and read before the list.
  if (number < 1 || static_cast<std::size_t>(number) > monitors.size()) return std::nullopt;
  return Monitor{number - 1, monitors[static_cast<std::size_t>(number - 1)]};
}

SDL_Rect keep_on_monitor(const SDL_Rect& window, const SDL_Rect& monitor) {
  // In 64 bits: a position SDL keeps as a marker (centred) is far outside any monitor.
  const long long centre_x = static_cast<long long>(window.x) + window.w / 2;
  const long long centre_y = static_cast<long long>(window.y) + window.h / 2;
  if (centre_x >= monitor.x && centre_x < static_cast<long long>(monitor.x) + monitor.w &&
      centre_y >= monitor.y && centre_y < static_cast<long long>(monitor.y) + monitor.h)
    return window;
  // A window larger than the monitor overhangs both sides equally: 800 wide on 640 starts 80 to
  // the left.
  return SDL_Rect{monitor.x + (monitor.w - window.w) / 2, monitor.y + (monitor.h - window.h) / 2,
                  window.w, window.h};
}

std::vector<SDL_Rect> monitor_bounds() {
  std::vector<SDL_Rect> bounds;
  const int count = SDL_GetNumVideoDisplays();
  for (int index = 0; index < count; ++index) {
    SDL_Rect rect{};
    // Skipping a failed entry would shift later monitors off their SDL indices, so one failure
    // empties the list.
    if (SDL_GetDisplayBounds(index, &rect) != 0) return {};
    bounds.push_back(rect);
  }
  return bounds;
}

MissingMonitor::MissingMonitor(int number, int count)
    : std::runtime_error(describe(count)), number_(number), count_(count) {}

}  // namespace backends::sdl

#pragma once
// Which monitor the show goes to, and where a window goes back to on it: worked out from the
// monitors' bounds alone, so that any arrangement of monitors can be tried without them.
#include <SDL.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace backends::sdl {

struct Monitor {
  int index = 0;      // among the system's, from 0
  SDL_Rect bounds{};  // on the desktop
};

// The monitor numbered as viewers count them, from 1; nothing when there is no such monitor.
std::optional<Monitor> choose_monitor(std::span<const SDL_Rect> monitors, int number);

// A window leaving the whole screen of monitor: where it was, when that is on the monitor
// (its centre is), or else the same size centred there, so that it stays where the picture was.
SDL_Rect keep_on_monitor(const SDL_Rect& window, const SDL_Rect& monitor);

// The bounds of every monitor the system shows; empty when it cannot say.
std::vector<SDL_Rect> monitor_bounds();

// Asked for a monitor that is not there.
class MissingMonitor : public std::runtime_error {
 public:
  MissingMonitor(int number, int count);
  int number() const { return number_; }
  int count() const { return count_; }

 private:
  int number_;
  int count_;
};

}  // namespace backends::sdl

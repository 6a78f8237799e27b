#pragma once
// Whether a sound device still plays, watched from the main thread between two frames: it is
// lost once it says it stopped (unplugged, or a driver that could not write), or once it has
// taken no sound for a while that the main thread ran through. What was lost is the time
// from then to the device's close. The show goes on without it; the viewer is told once.
#include <chrono>
#include <cstdint>
#include <string>

#include "backends/pacing/frame_stats.h"

namespace backends::pacing {

class SoundWatch {
 public:
  // Taking no sound for this long, the device counts as lost: the show queues 0.37 s ahead,
  // and a device's own thread comes for more every few tens of milliseconds.
  static constexpr Clock::duration quiet_limit = std::chrono::seconds(2);
  // Of one gap between two looks, at most this much counts as quiet: a process stopped, or a
  // machine asleep, halts the device's thread as well.
  static constexpr Clock::duration longest_gap = std::chrono::milliseconds(250);

  // The device opened; `samples` is what it had taken before (a count that only grows).
  void opened(Clock::time_point now, std::uint64_t samples);
  // True at the one look that finds the device lost: `samples` it has taken so far, and
  // whether it says it stopped.
  bool look(Clock::time_point now, std::uint64_t samples, bool stopped);
  void closed(Clock::time_point now);
  // Up to the close, or up to now while the device is open.
  SoundLoss loss(Clock::time_point now) const;

 private:
  bool open_ = false;
  bool lost_ = false;
  std::uint64_t samples_ = 0;
  Clock::duration quiet_{};
  Clock::time_point opened_at_{}, last_look_{}, last_sound_{}, lost_at_{}, closed_at_{};
};

// "0:03": minutes and whole seconds.
std::string minutes_and_seconds(Clock::duration time);
// The line said on standard error, without its end: "intro-show: the sound device stopped at
// 0:03; the show goes on without sound".
std::string sound_lost_line(const char* program, const SoundLoss& loss);

}  // namespace backends::pacing

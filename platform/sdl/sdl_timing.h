#pragma once
// How well the real screen and sound kept time: frames late against the emulated refresh,
// the time the show took to draw each frame, and the sound buffers that came back after the
// device had run dry. Collected without allocating per frame.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "platform/display_mode.h"

namespace platform::sdl {

using Clock = std::chrono::steady_clock;

// The clock the presenter paces frames by; tests put a fake one in.
class PaceClock {
 public:
  virtual ~PaceClock() = default;
  virtual Clock::time_point now() { return Clock::now(); }
  virtual void sleep_until(Clock::time_point when);
};

// Durations at microsecond resolution: how many, the median and the worst.
class Durations {
 public:
  Durations();
  void add(Clock::duration time);
  std::uint64_t count() const { return count_; }
  // The lower median; one beyond the histogram's reach reads as its last bucket.
  Clock::duration median() const;
  Clock::duration worst() const { return worst_; }

 private:
  std::uint64_t count_ = 0;
  Clock::duration worst_{};
  std::vector<std::uint32_t> micros_;  // histogram, one bucket per microsecond
};

class FrameStats {
 public:
  // A frame reached the screen, late by the given time (zero when on time). drawing is the
  // show's time since the previous frame was shown (the first frame has none); showing is
  // the presenter's own, converting, scaling and presenting, without the wait for the tick.
  void frame(Clock::duration late, const Clock::duration* drawing, Clock::duration showing);

  std::uint64_t frames() const { return frames_; }
  std::uint64_t late_frames() const { return late_frames_; }
  Clock::duration worst_lateness() const { return worst_late_; }
  const Durations& drawing() const { return drawing_; }
  const Durations& showing() const { return showing_; }

 private:
  std::uint64_t frames_ = 0;
  std::uint64_t late_frames_ = 0;
  Clock::duration worst_late_{};
  Durations drawing_;
  Durations showing_;
};

struct TimingReport {
  const FrameStats& frames;
  int refresh_hz = platform::refresh_hz;
  std::uint64_t underruns = 0;
};

// One short table.
void write_report(std::ostream& out, const TimingReport& report);

}  // namespace platform::sdl

#pragma once
// How well the real screen and sound kept time: frames late against the emulated refresh,
// the time the show took to draw each frame, and the sound buffers that came back after the
// device had run dry. Collected without allocating per frame.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace platform::sdl {

using Clock = std::chrono::steady_clock;

// The clock the presenter paces frames by; tests put a fake one in.
class PaceClock {
 public:
  virtual ~PaceClock() = default;
  virtual Clock::time_point now() { return Clock::now(); }
  virtual void sleep_until(Clock::time_point when);
};

class FrameStats {
 public:
  FrameStats();

  // A frame reached the screen, late by the given time (zero when on time). drawing is the
  // time since the previous frame was shown; the first frame has none.
  void frame(Clock::duration late, const Clock::duration* drawing);

  std::uint64_t frames() const { return frames_; }
  std::uint64_t late_frames() const { return late_frames_; }
  Clock::duration worst_lateness() const { return worst_late_; }
  // Microsecond resolution; a median beyond the histogram's reach reads as its last bucket.
  Clock::duration median_drawing() const;
  Clock::duration worst_drawing() const { return worst_drawing_; }

 private:
  std::uint64_t frames_ = 0;
  std::uint64_t late_frames_ = 0;
  Clock::duration worst_late_{};
  Clock::duration worst_drawing_{};
  std::uint64_t drawn_ = 0;
  std::vector<std::uint32_t> drawing_micros_;  // histogram, one bucket per microsecond
};

struct TimingReport {
  const FrameStats& frames;
  int refresh_hz = 70;
  std::uint64_t underruns = 0;
};

// One short table.
void write_report(std::ostream& out, const TimingReport& report);

}  // namespace platform::sdl

#pragma once
// How well the real screen and sound kept time: frames drawn, shown and skipped, frames
// shown late, the show's length against its count, the time to draw and to show a frame,
// the sound buffers that came back after the device had run dry, and the sound lost to a
// device that stopped. Collected without allocating per frame.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_mode.h"

namespace backends::pacing {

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
  // Shown later than this after its time, a frame counts as late.
  static constexpr Clock::duration late_after = std::chrono::milliseconds(2);

  // The show drew a frame and handed it over at `at`; drawing is its time since the
  // presenter last came back (the first frame has none).
  void drawn(Clock::time_point at, const Clock::duration* drawing);
  // The frame was not shown: a newer one was due by the time it could have been.
  void skipped() { ++skipped_; }
  // The frame reached the screen, late by the given time (zero when on time); showing is
  // the presenter's own, converting, widening and presenting, without the wait for its
  // time; presenting came back at `returned`.
  void shown(Clock::duration late, Clock::duration showing, Clock::time_point returned);

  std::uint64_t frames_drawn() const { return drawn_; }
  std::uint64_t frames_shown() const { return showing_.count(); }
  std::uint64_t frames_skipped() const { return skipped_; }
  std::uint64_t late_frames() const { return late_frames_; }
  Clock::duration worst_lateness() const { return worst_late_; }
  // From the first frame handed over to the last one shown.
  Clock::duration length() const { return drawn_ > 0 ? last_ - first_ : Clock::duration{}; }
  const Durations& drawing() const { return drawing_; }
  const Durations& showing() const { return showing_; }

 private:
  std::uint64_t drawn_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t late_frames_ = 0;
  Clock::duration worst_late_{};
  Clock::time_point first_{};
  Clock::time_point last_{};
  Durations drawing_;
  Durations showing_;
};

// The sound a device never played because it stopped in the middle of the show.
struct SoundLoss {
  bool lost = false;
  Clock::duration at{};        // when it stopped, counted from its opening
  Clock::duration unplayed{};  // from then to its close
};

struct TimingReport {
  const FrameStats& frames;
  int refresh_hz = platform::refresh_hz;
  std::uint64_t underruns = 0;
  std::string screen;  // the renderer, how it widens, what paces the frames
  SoundLoss sound_lost{};
  // Buffers the device refused to queue, each gone from the ring with its sound; the row is
  // there only when there were some.
  std::uint64_t sound_refused = 0;
};

// One short table, a line for each figure.
std::string timing_report(const TimingReport& report);

}  // namespace backends::pacing

#pragma once
// Keeps presented frames to an emulated refresh rate, whatever the monitor runs at and
// whether or not the system waits in its flip. Plain arithmetic on a clock that the backend
// reads: any steady clock counting whole ticks, ticks_per_second of them a second.
//
// A frame that comes early waits for its tick; one that comes late by less than a tick is
// shown at once and the schedule kept; one later than a whole tick starts the schedule
// afresh, so lost time is never caught up in a burst.
#include <cstdint>

#include "platform/display_mode.h"

namespace platform::pacing {

class FramePacer {
 public:
  // A refresh of 0 or less is the display mode's own.
  FramePacer(int refresh_hz, std::int64_t ticks_per_second)
      : refresh_hz_(refresh_hz > 0 ? refresh_hz : platform::refresh_hz),
        ticks_per_second_(ticks_per_second > 0 ? ticks_per_second : 1) {}

  // When the frame presented at `now` is to be shown.
  std::int64_t next_deadline(std::int64_t now) {
    lateness_ = started_ && now > deadline(frames_) ? now - deadline(frames_) : 0;
    if (!started_ || now - deadline(frames_) >= deadline(1) - deadline(0)) {
      started_ = true;
      base_ = now;
      frames_ = 0;
    }
    return deadline(frames_++);
  }

  // How far behind its tick the last frame came (zero when in time).
  std::int64_t lateness() const { return lateness_; }
  int refresh_hz() const { return refresh_hz_; }
  std::int64_t ticks_per_second() const { return ticks_per_second_; }

 private:
  std::int64_t deadline(std::int64_t frame) const {
    // From the base each time, so that rounding never accumulates into a drift; in two
    // parts, so that a fast counter cannot overflow.
    return base_ + frame / refresh_hz_ * ticks_per_second_ +
           frame % refresh_hz_ * ticks_per_second_ / refresh_hz_;
  }

  int refresh_hz_;
  std::int64_t ticks_per_second_;
  bool started_ = false;
  std::int64_t base_ = 0;
  std::int64_t frames_ = 0;
  std::int64_t lateness_ = 0;
};

}  // namespace platform::pacing

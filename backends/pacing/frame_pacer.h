#pragma once
// Keeps the show's frame count to a virtual refresh in real time, whatever the monitor
// runs at and whether or not presenting waits for it. Plain arithmetic on a clock that the
// backend reads: any steady clock counting whole ticks, ticks_per_second of them a second.
//
// Frame n of the schedule is due at base + n / refresh. The show draws every frame (drawing
// is cheap); only the newest frame due when the screen can next show one is shown, so a
// frame that comes too late to be the newest is skipped and the show goes straight on to
// the next. A screen slower than the refresh thus shows most frames, evenly spread, and the
// count never falls into slow motion. More than `catch_up_bound` frames behind (a stalled
// display, a suspended process), the schedule starts afresh instead of hurrying through.
//
// With a display refresh (presenting waits for the monitor's vertical blank), a frame is
// meant for a refresh: the one nearest after its due time, and the refresh's newest due
// frame is the one whose due time is nearest. Without one, frames are shown on their ticks.
#include <algorithm>
#include <cstdint>

#include "platform/display_mode.h"

namespace backends::pacing {

// What to do with the frame the show has just drawn.
struct Plan {
  // False: skip it (a newer frame is due by the time it could be shown); the show draws
  // the next one at once.
  bool show = false;
  // When to start presenting it: its tick without a display refresh, half a refresh
  // before the refresh it is meant for with one (presenting then waits for that refresh).
  std::int64_t present_at = 0;
};

class FramePacer {
 public:
  // Frames further behind than this start the schedule afresh.
  static constexpr std::int64_t catch_up_bound = 8;
  // A present that comes back this many times in a row well before the refresh it was
  // meant for does not wait for the monitor: the pacer then keeps to its own ticks.
  static constexpr int early_presents_to_give_up = 8;

  // A refresh of 0 or less is the display mode's own.
  FramePacer(int refresh_hz, std::int64_t ticks_per_second)
      : refresh_hz_(refresh_hz > 0 ? refresh_hz : platform::refresh_hz),
        ticks_per_second_(ticks_per_second > 0 ? ticks_per_second : 1) {}

  // The monitor's refresh when presenting waits for it, in ticks between two refreshes;
  // 0 when it does not (or is unknown): frames are then paced by the clock alone.
  void set_display_period(std::int64_t ticks) {
    display_period_ = std::max<std::int64_t>(ticks, 0);
    early_presents_ = 0;
    refresh_known_ = false;
  }
  std::int64_t display_period() const { return display_period_; }

  // Forgets the schedule: the next frame is shown at once and the count goes on from it.
  // For a pause the show did not see (a hidden web page that comes back, a window that was
  // moved for a while): without it the lost time would be skipped through, frame by frame.
  void restart() { started_ = false; }

  // The frame just drawn, at `now`. A planned frame is presented, then `presented` called.
  Plan plan(std::int64_t now) {
    if (!started_) start(now);
    const std::int64_t half = display_period_ > 0 ? period() / 2 : 0;
    if (now - deadline(next_) > catch_up_bound * period()) start(now);
    // When it could reach the screen at the earliest.
    std::int64_t when = std::max(now, deadline(next_) - half);
    if (display_period_ > 0 && refresh_known_) when = refresh_at_or_after(when);
    Plan plan;
    plan.show = next_ == 0 || deadline(next_ + 1) - half > when;
    plan.present_at = display_period_ > 0 && refresh_known_
                          ? std::max(now, when - display_period_ / 2)
                          : when;
    if (plan.show) {
      planned_ = when;
      planned_tick_ = deadline(next_);
    }
    ++next_;
    return plan;
  }

  // The planned frame went to the screen: presenting started at `started` and came back at
  // `returned` (with a display refresh, just after the refresh that showed it).
  void presented(std::int64_t started, std::int64_t returned) {
    if (display_period_ == 0) {
      lateness_ = std::max<std::int64_t>(started - planned_tick_, 0);
      return;
    }
    if (refresh_known_ && returned < planned_ - display_period_ / 4) {
      if (++early_presents_ >= early_presents_to_give_up) display_period_ = 0;
    } else {
      early_presents_ = 0;
    }
    if (!refresh_known_) {
      // The first frame of a schedule: the refreshes fall on its ticks from now on.
      base_ += returned - planned_;
    }
    lateness_ = refresh_known_ ? std::max<std::int64_t>(returned - planned_, 0) : 0;
    // Follow the monitor's own phase, smoothly while it keeps it, at once after a stall.
    const std::int64_t off = returned - planned_;
    if (refresh_known_ && off > -display_period_ / 2 && off < display_period_ / 2)
      last_refresh_ = planned_ + off / 4;
    else
      last_refresh_ = returned;
    refresh_known_ = true;
  }

  // For a caller that only asks which frame should be on the screen at a refresh (the web
  // page, whose animation callback comes once a refresh): how many frames the show should
  // have drawn by `now`, having drawn `drawn`. Starts the schedule afresh past the bound.
  std::int64_t due_frames(std::int64_t now, std::int64_t drawn) {
    if (!started_ || newest_due(now) - (drawn - first_frame_) > catch_up_bound) {
      start(now);
      first_frame_ = drawn;
      return drawn + 1;
    }
    return first_frame_ + newest_due(now) + 1;
  }

  // How far behind its time the last frame shown reached the screen (zero when in time):
  // its tick when paced by the clock, the refresh it was meant for with a display refresh.
  std::int64_t lateness() const { return lateness_; }
  int refresh_hz() const { return refresh_hz_; }
  std::int64_t ticks_per_second() const { return ticks_per_second_; }
  // Ticks from one frame of the schedule to the next, rounded down.
  std::int64_t period() const { return ticks_per_second_ / refresh_hz_; }

 private:
  void start(std::int64_t now) {
    started_ = true;
    // On a refresh when the monitor's are known, so that frames fall on them.
    base_ = display_period_ > 0 && refresh_known_ ? refresh_at_or_after(now) : now;
    next_ = 0;
    first_frame_ = 0;
  }

  std::int64_t deadline(std::int64_t frame) const {
    // From the base each time, so that rounding never accumulates into a drift; in two
    // parts, so that a fast counter cannot overflow.
    return base_ + frame / refresh_hz_ * ticks_per_second_ +
           frame % refresh_hz_ * ticks_per_second_ / refresh_hz_;
  }

  // The frame of the schedule whose due time is nearest to `when`.
  std::int64_t newest_due(std::int64_t when) const {
    const std::int64_t at = when + period() / 2 - base_;
    if (at < 0) return 0;
    std::int64_t frame = at / ticks_per_second_ * refresh_hz_ +
                         at % ticks_per_second_ * refresh_hz_ / ticks_per_second_;
    while (deadline(frame + 1) <= base_ + at) ++frame;
    while (frame > 0 && deadline(frame) > base_ + at) --frame;
    return frame;
  }

  std::int64_t refresh_at_or_after(std::int64_t when) const {
    if (when <= last_refresh_) return last_refresh_;
    const std::int64_t refreshes = (when - last_refresh_ + display_period_ - 1) / display_period_;
    return last_refresh_ + refreshes * display_period_;
  }

  int refresh_hz_;
  std::int64_t ticks_per_second_;
  std::int64_t display_period_ = 0;
  bool started_ = false;
  std::int64_t base_ = 0;
  std::int64_t next_ = 0;         // the schedule's number of the next frame planned
  std::int64_t first_frame_ = 0;  // the caller's count at the start of the schedule
  std::int64_t planned_ = 0;      // when the last frame shown was meant to reach the screen
  std::int64_t planned_tick_ = 0;  // and its tick
  bool refresh_known_ = false;    // last_refresh_ holds a refresh of the monitor
  std::int64_t last_refresh_ = 0;
  int early_presents_ = 0;
  std::int64_t lateness_ = 0;
};

}  // namespace backends::pacing

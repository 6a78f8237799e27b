#pragma once
// A presenter's timing of each frame the show hands over: the frame pacer's plan, the wait
// for the frame's time, and the statistics of what was drawn, shown, skipped and late.
// Whatever shows the frames does the drawing and presenting in between.
#include <cstdint>

#include "backends/pacing/frame_pacer.h"
#include "backends/pacing/frame_stats.h"

namespace backends::pacing {

class PresentPacing {
 public:
  // At the virtual refresh_hz, by the clock (the real one when null; it must outlive this).
  PresentPacing(int refresh_hz, PaceClock* clock);
  PresentPacing(const PresentPacing&) = delete;
  PresentPacing& operator=(const PresentPacing&) = delete;

  // The show has handed over a frame: counted drawn, with the time since the presenter last
  // came back.
  void arrived();
  // Whether and when the frame that arrived is shown, on the display period of the moment.
  Plan plan();
  // The frame is not shown: skipped, or (planned but not drawable) only the time kept.
  void pass(const Plan& plan);
  // The frame is drawn and ready: waits for its time to present.
  void wait(const Plan& plan);
  // Presenting came back: counted shown; how long showing took, without the wait.
  Clock::duration presented();

  // The monitor's refresh that presenting waits for, in ticks of Clock (0: none).
  void set_display_period(std::int64_t ticks) { pacer_.set_display_period(ticks); }
  std::int64_t display_period() const { return pacer_.display_period(); }
  std::int64_t ticks_per_second() const { return pacer_.ticks_per_second(); }
  int refresh_hz() const { return pacer_.refresh_hz(); }
  const FrameStats& stats() const { return stats_; }

 private:
  PaceClock real_clock_;
  PaceClock& clock_;
  FramePacer pacer_;  // in ticks of Clock
  FrameStats stats_;
  bool drawn_before_ = false;
  Clock::time_point arrived_{};
  Clock::time_point ready_{};
  Clock::time_point started_{};
  Clock::time_point last_returned_{};
};

}  // namespace backends::pacing

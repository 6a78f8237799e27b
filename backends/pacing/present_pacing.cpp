#include "backends/pacing/present_pacing.h"

namespace backends::pacing {

namespace {

// The pacer counts whole ticks of the clock, so a second must be a whole number of them.
static_assert(Clock::period::num == 1);

Clock::time_point at(std::int64_t ticks) { return Clock::time_point(Clock::duration(ticks)); }

}  // namespace

PresentPacing::PresentPacing(int refresh_hz, PaceClock* clock)
    : clock_(clock != nullptr ? *clock : real_clock_),
      pacer_(refresh_hz, Clock::period::den / Clock::period::num) {}

void PresentPacing::arrived() {
  arrived_ = clock_.now();
  // What the show spent on this frame: everything since the presenter last came back.
  const Clock::duration drawing = arrived_ - last_returned_;
  stats_.drawn(arrived_, drawn_before_ ? &drawing : nullptr);
  drawn_before_ = true;
}

Plan PresentPacing::plan() { return pacer_.plan(arrived_.time_since_epoch().count()); }

void PresentPacing::pass(const Plan& plan) {
  if (!plan.show) stats_.skipped();
  if (plan.show) clock_.sleep_until(at(plan.present_at));
  last_returned_ = clock_.now();
}

void PresentPacing::wait(const Plan& plan) {
  ready_ = clock_.now();
  clock_.sleep_until(at(plan.present_at));
  started_ = clock_.now();
}

Clock::duration PresentPacing::presented() {
  last_returned_ = clock_.now();
  pacer_.presented(started_.time_since_epoch().count(), last_returned_.time_since_epoch().count());
  const Clock::duration showing = (ready_ - arrived_) + (last_returned_ - started_);
  stats_.shown(Clock::duration(pacer_.lateness()), showing, last_returned_);
  return showing;
}

}  // namespace backends::pacing

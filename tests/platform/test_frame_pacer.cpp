// The frame pacer of the real screens (SDL and Windows), on a clock the test sets.
#include "platform/pacing/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(FramePacer, KeepsTheRefreshWithoutBurstsAfterALateFrame) {
  // A clock in nanoseconds, read in milliseconds.
  constexpr std::int64_t per_ms = 1'000'000;
  platform::pacing::FramePacer pacer(70, 1000 * per_ms);
  auto at = [](double ms) { return static_cast<std::int64_t>(ms * per_ms); };
  auto in_ms = [](std::int64_t ticks) { return static_cast<double>(ticks) / per_ms; };
  auto tick_ms = [&](double now_ms) { return in_ms(pacer.next_deadline(at(now_ms))); };
  const double period = 1000.0 / 70;
  struct Step {
    const char* what;
    double now;
    double expected;
    double late;
  };
  const Step steps[] = {
      {"first frame at once", 0, 0, 0},
      {"early: waits for the tick", 1, period, 0},
      {"early again", period + 1, 2 * period, 0},
      {"late by less than a tick: at once, schedule kept", 3 * period + 5, 3 * period, 5},
      {"next one on the old grid", 3 * period + 6, 4 * period, 0},
      {"late by more than a tick: starts afresh", 10 * period, 10 * period, 5 * period},
      {"and ticks on from there", 10 * period + 1, 11 * period, 0},
  };
  for (const Step& step : steps) {
    EXPECT_NEAR(tick_ms(step.now), step.expected, 1e-3) << step.what;
    EXPECT_NEAR(in_ms(pacer.lateness()), step.late, 1e-3) << step.what;
  }
  // A thousand ticks later the grid has not drifted.
  for (int i = 0; i < 1000; ++i) pacer.next_deadline(at(10 * period + 2));
  EXPECT_NEAR(tick_ms(10 * period + 3), 1012 * period, 1e-3);
}

}  // namespace

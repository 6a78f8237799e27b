// The frame pacer of the real screens (SDL, Windows and the web page), on a clock and a
// monitor the test makes up.
#include "backends/pacing/frame_pacer.h"
#include "backends/pacing/present_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using backends::pacing::FramePacer;
using backends::pacing::Plan;

// A clock in microseconds.
constexpr std::int64_t second = 1'000'000;
constexpr std::int64_t ms = 1'000;

struct Shown {
  std::int64_t frame;    // the show's count, from 0
  std::int64_t at;       // when it reached the screen
  std::int64_t started;  // when presenting it started
};

struct Monitor {
  int hz = 0;                // 0: presenting does not wait for a refresh
  bool waits = true;         // presenting waits for the refresh it lands on
  std::int64_t phase = 0;    // when its first refresh comes
  std::int64_t stall_from = -1;  // presenting hangs from here ...
  std::int64_t stall_until = -1;  // ... to here
};

struct Show {
  std::vector<Shown> shown;
  std::vector<std::int64_t> drawn_at;  // when the show drew each frame
  FramePacer pacer{70, second};
};

// The show drawing and presenting for `length` on the given monitor: drawing takes a tenth
// of a millisecond, presenting half a millisecond of work, then the wait for the refresh.
void run_show(Show& run, const Monitor& monitor, std::int64_t length) {
  const std::int64_t period = monitor.hz > 0 ? second / monitor.hz : 0;
  if (monitor.hz > 0) run.pacer.set_display_period(period);
  auto next_refresh = [&](std::int64_t t) {
    const std::int64_t k = (t - monitor.phase + period - 1) / period;
    return monitor.phase + std::max<std::int64_t>(k, 0) * period;
  };
  std::int64_t now = 0;
  for (std::int64_t frame = 0; now < length; ++frame) {
    now += 100;
    run.drawn_at.push_back(now);
    const Plan plan = run.pacer.plan(now);
    if (!plan.show) continue;
    now = std::max(now, plan.present_at);
    const std::int64_t started = now;
    now += 500;
    if (now >= monitor.stall_from && now < monitor.stall_until) now = monitor.stall_until;
    if (monitor.hz > 0 && monitor.waits) now = next_refresh(now);
    run.shown.push_back({frame, monitor.hz > 0 && monitor.waits ? now : started, started});
    run.pacer.presented(started, now);
  }
}

// The show's count follows real time: from frame `first` on it has drawn the frames due
// by then (counted from `origin`), give or take one, however many reached the screen.
void expect_count_keeps_real_time(const Show& run, std::int64_t first, std::int64_t origin) {
  const std::int64_t from = run.drawn_at[static_cast<std::size_t>(origin)];
  for (auto frame = static_cast<std::size_t>(first); frame < run.drawn_at.size(); ++frame) {
    const std::int64_t t = run.drawn_at[frame];
    const double due = static_cast<double>(t - from) * 70 / second + static_cast<double>(origin);
    ASSERT_NEAR(static_cast<double>(frame), due, 1.6) << "frame drawn at " << t;
  }
}

TEST(FramePacer, ShowsTheNewestFrameAtEachRefreshOfTheMonitor) {
  struct Case {
    int hz;
    int shown_of_70;           // frames shown a second
    int most_refreshes;        // the longest a frame stays on the screen, in refreshes
  };
  const Case cases[] = {{60, 60, 1}, {70, 70, 1}, {75, 70, 2}, {120, 70, 2}, {144, 70, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    Show run;
    run_show(run, Monitor{c.hz, true, 3 * ms}, 10 * second);
    // A second's worth after the first, to leave the start out.
    std::vector<Shown> second_one;
    for (const Shown& s : run.shown)
      if (s.at >= second && s.at < 2 * second) second_one.push_back(s);
    EXPECT_NEAR(static_cast<double>(second_one.size()), c.shown_of_70, 1.0);
    // Every frame shown is the one nearest its time: its number against its refresh.
    const Shown first = run.shown.front();
    for (const Shown& s : run.shown) {
      const double due = static_cast<double>(s.at - first.at) * 70 / second;
      ASSERT_NEAR(static_cast<double>(s.frame - first.frame), due, 0.5 + 1e-9) << s.at;
    }
    // Evenly: never two frames skipped in a row, and a skip at most once in six frames.
    std::int64_t last_skip = -100;
    const std::int64_t period = second / c.hz;
    for (std::size_t i = 1; i < run.shown.size(); ++i) {
      const std::int64_t step = run.shown[i].frame - run.shown[i - 1].frame;
      ASSERT_GE(step, 1);
      ASSERT_LE(step, 2) << run.shown[i].at;
      if (step == 2) {
        ASSERT_GE(run.shown[i].frame - last_skip, 6) << run.shown[i].at;
        last_skip = run.shown[i].frame;
      }
      // No refresh is missed: a frame reaches the screen at each one or stays on it.
      const std::int64_t refreshes = (run.shown[i].at - run.shown[i - 1].at + period / 2) / period;
      ASSERT_GE(refreshes, 1);
      ASSERT_LE(refreshes, c.most_refreshes) << run.shown[i].at;
    }
    EXPECT_LE(run.pacer.lateness(), 0);
    expect_count_keeps_real_time(run, 0, 0);
  }
}

TEST(FramePacer, WithoutARefreshShowsEachFrameOnItsTick) {
  Show run;
  run_show(run, Monitor{}, 2 * second);
  ASSERT_EQ(run.shown.size(), run.drawn_at.size());
  for (const Shown& s : run.shown) {
    // Ticks of 1/70 s from the first frame, rounded down to the microsecond.
    EXPECT_EQ(s.at - 100, s.frame * second / 70) << s.frame;
  }
}

TEST(FramePacer, AStallSkipsOrRestartsButNeverBursts) {
  struct Case {
    int hz;
    std::int64_t stall;
    bool restarts;  // longer than the bound: a new schedule, no frames skipped through
  };
  const Case cases[] = {{0, 50 * ms, false}, {60, 50 * ms, false}, {0, 400 * ms, true},
                        {60, 400 * ms, true}, {144, 400 * ms, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz, stalled " << c.stall);
    Show run;
    const std::int64_t stall_from = second + 5 * ms;
    run_show(run, Monitor{c.hz, true, 0, stall_from, stall_from + c.stall}, 3 * second);
    // Never a burst: never more frames drawn within a millisecond than the bound allows;
    // with a refresh never two frames shown closer together than it allows, without one
    // (a late frame goes at once, the next on its tick) never three within a tick.
    for (std::size_t i = FramePacer::catch_up_bound + 1; i < run.drawn_at.size(); ++i)
      ASSERT_GT(run.drawn_at[i] - run.drawn_at[i - FramePacer::catch_up_bound - 1], ms) << i;
    const std::size_t apart = c.hz > 0 ? 1 : 2;
    const std::int64_t closest = c.hz > 0 ? second / c.hz - 1 : second / 70;
    for (std::size_t i = apart; i < run.shown.size(); ++i)
      ASSERT_GE(run.shown[i].at - run.shown[i - apart].at, closest) << run.shown[i].at;
    // The first frame presented after the stall, and how many were skipped to reach it.
    const auto after = std::find_if(run.shown.begin(), run.shown.end(), [&](const Shown& s) {
      return s.started >= stall_from + c.stall;
    });
    ASSERT_NE(after, run.shown.end());
    const std::int64_t jump = after->frame - std::prev(after)->frame;
    if (c.restarts) {
      EXPECT_LE(jump, 2);
      // From then on the count keeps real time again, from where the stall left it.
      expect_count_keeps_real_time(run, after->frame, after->frame);
    } else {
      // The lost frames were drawn and skipped: the count did not fall behind.
      EXPECT_GE(jump, c.stall * 70 / second - 1);
      expect_count_keeps_real_time(run, after->frame, 0);
    }
  }
}

// The edges of the schedule, on a clock of 70,000 ticks a second (1,000 a frame, frame n due
// at tick 1,000 n): when a frame drawn after frame 0 is shown, skipped, or starts afresh.
TEST(FramePacer, ShowsSkipsOrStartsAfreshExactlyAtTheEdges) {
  struct Case {
    std::int64_t drawn_at;  // frame 1, due at 1,000
    bool show;
    std::int64_t present_at;
  };
  const Case cases[] = {
      {500, true, 1000},    // early: waits for its tick
      {1999, true, 1999},   // late, but frame 2 is not yet due
      {2000, false, 0},     // frame 2 is due: this one is skipped
      {9000, false, 0},     // the bound's 8 frames behind: still the same schedule
      {9001, true, 9001},   // one tick more: afresh, shown at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn_at);
    FramePacer pacer(70, 70'000);
    ASSERT_EQ(FramePacer::catch_up_bound, 8);
    ASSERT_TRUE(pacer.plan(0).show);
    pacer.presented(0, 0);
    const Plan plan = pacer.plan(c.drawn_at);
    EXPECT_EQ(plan.show, c.show);
    if (c.show) {
      EXPECT_EQ(plan.present_at, c.present_at);
    }
  }
}

// Presents that keep coming back well before their refresh: the pacer gives the refresh up
// at the eighth in a row, not before, and one in time between starts the count again.
TEST(FramePacer, GivesTheRefreshUpAtTheEighthEarlyPresentInARow) {
  ASSERT_EQ(FramePacer::early_presents_to_give_up, 8);
  FramePacer pacer(70, 70'000);
  pacer.set_display_period(1000);
  std::int64_t now = 0;
  // Presents `count` frames, each coming back at once or just after its refresh.
  auto present = [&](int count, bool come_back_early) {
    for (int n = 0; n < count;) {
      now += 100;
      const Plan plan = pacer.plan(now);
      if (!plan.show) continue;
      now = std::max(now, plan.present_at);
      const std::int64_t started = now;
      // On time: just after the refresh it was meant for, half a refresh after it started.
      now += come_back_early ? 0 : 500 + 10;
      pacer.presented(started, now);
      ++n;
    }
  };
  present(1, false);  // the first frame finds the refreshes
  present(7, true);
  EXPECT_EQ(pacer.display_period(), 1000) << "after 7 early";
  present(1, false);
  present(7, true);
  EXPECT_EQ(pacer.display_period(), 1000) << "7 early after one in time";
  present(1, true);
  EXPECT_EQ(pacer.display_period(), 0) << "the eighth in a row";
}

TEST(FramePacer, KeepsToTheClockWhenPresentingDoesNotWait) {
  // A monitor said to refresh at 60 Hz whose presents come back at once, as in a virtual
  // display: the pacer finds out and shows each frame on its own tick.
  Show run;
  run_show(run, Monitor{60, false}, 3 * second);
  EXPECT_EQ(run.pacer.display_period(), 0);
  std::size_t from = 0;
  while (run.shown[from].at < second) ++from;
  for (std::size_t i = from + 1; i < run.shown.size(); ++i) {
    EXPECT_EQ(run.shown[i].frame - run.shown[i - 1].frame, 1);
    EXPECT_NEAR(static_cast<double>(run.shown[i].at - run.shown[i - 1].at), second / 70.0, 1.0);
  }
}

TEST(FramePacer, DueFramesForThePageFollowTheClockAndRestart) {
  FramePacer pacer(70, second);
  const std::int64_t refresh = second / 60;
  std::int64_t drawn = 500;  // the count goes on from what the show has drawn
  std::int64_t now = 7 * second;
  EXPECT_EQ(pacer.due_frames(now, drawn), drawn + 1);
  drawn += 1;
  for (int i = 1; i <= 600; ++i) {
    const std::int64_t due = pacer.due_frames(now + i * refresh, drawn);
    ASSERT_GE(due, drawn);
    ASSERT_LE(due - drawn, 2) << i;
    drawn = due;
  }
  EXPECT_NEAR(static_cast<double>(drawn - 501), 700.0, 1.0);
  // Ten seconds away: one frame, then on from there.
  now += 20 * second;
  EXPECT_EQ(pacer.due_frames(now, drawn), drawn + 1);
  EXPECT_EQ(pacer.due_frames(now + second / 70, drawn + 1), drawn + 2);
  // A restart asked for: the next call starts afresh even a few frames behind.
  pacer.restart();
  EXPECT_EQ(pacer.due_frames(now + 5 * second / 70, drawn + 2), drawn + 3);
}

// Frames that are not drawn (a minimized window) still take their time: the scenes keep to
// the music's pace, 70 frames to the second.
TEST(PresentPacing, AFrameNotShownStillWaitsForItsTime) {
  struct FakeClock final : backends::pacing::PaceClock {
    backends::pacing::Clock::time_point now() override { return time; }
    void sleep_until(backends::pacing::Clock::time_point when) override {
      time = std::max(time, when);
    }
    backends::pacing::Clock::time_point time{};
  } clock;
  backends::pacing::PresentPacing pacing(70, &clock);
  const auto start = clock.time;
  for (int frame = 0; frame < 70; ++frame) {
    clock.time += std::chrono::microseconds(100);  // the show drawing it
    pacing.arrived();
    pacing.pass(pacing.plan());
  }
  const double seconds = std::chrono::duration<double>(clock.time - start).count();
  EXPECT_NEAR(seconds, 1.0, 1.5 / 70) << "70 frames";
}

}  // namespace

// The watch that finds a sound device stopped in the middle of the show, looked at between
// frames on a clock the test makes up.
#include "backends/pacing/sound_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using backends::pacing::Clock;
using backends::pacing::SoundWatch;
using std::chrono::milliseconds;

long long ms(Clock::duration time) {
  return std::chrono::duration_cast<milliseconds>(time).count();
}

// The device's count of samples taken, by the time of a look (milliseconds from opening).
std::uint64_t always(int t) { return static_cast<std::uint64_t>(t) * 22; }
std::uint64_t quiet_from_3_s(int t) { return always(t < 3000 ? t : 3000); }
// Quiet for 1.9 s twice, with sound between.
std::uint64_t two_short_stalls(int t) {
  if (t >= 2000 && t < 3900) return always(2000);
  if (t >= 5000 && t < 6900) return always(5000);
  return always(t);
}
// The whole process stopped from 3 s to 13 s (no looks then); the device's thread takes
// sound again only a little after the main thread's first look.
std::uint64_t process_stopped(int t) { return always(t <= 3000 || t >= 13020 ? t : 3000); }

TEST(SoundWatch, FindsAStoppedOrSilentDeviceOnceAndCountsWhatWasNotPlayed) {
  struct Case {
    const char* what;
    int look_every;                  // ms between two looks (frames)
    std::uint64_t (*samples)(int t);
    int stopped_from;                // the device says it stopped; -1: never
    int found_at;                    // the look that finds it lost; -1: none
    int at;                          // when it stopped, by the watch
  };
  const Case cases[] = {
      {"a device that plays on", 14, always, -1, -1, 0},
      // SDL goes on calling back a device it found gone: the sound taken goes nowhere.
      {"a device that says it stopped at 3 s", 14, always, 3000, 3010, 3010},
      {"a device that takes no sound from 3 s", 10, quiet_from_3_s, -1, 5000, 3000},
      {"the same, looked at twice a second", 500, quiet_from_3_s, -1, 7000, 3000},
      {"two stalls shorter than the limit", 10, two_short_stalls, -1, -1, 0},
      {"a stopped process: one long gap between two looks", 10, process_stopped, -1, -1, 0},
  };
  constexpr int close_at = 20'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Clock::time_point start{std::chrono::hours(1)};
    SoundWatch watch;
    EXPECT_FALSE(watch.look(start, 0, true)) << "nothing is looked at before the opening";
    watch.opened(start, c.samples(0));
    int found = -1;
    for (int t = c.look_every; t <= close_at; t += c.look_every) {
      if (c.samples == process_stopped && t > 3000 && t < 13000) t = 13000;
      const bool stopped = c.stopped_from >= 0 && t >= c.stopped_from;
      if (watch.look(start + milliseconds(t), c.samples(t), stopped)) {
        EXPECT_EQ(found, -1) << "found lost a second time at " << t;
        found = t;
      }
    }
    EXPECT_EQ(found, c.found_at);
    const auto open_loss = watch.loss(start + milliseconds(10'000));
    watch.closed(start + milliseconds(close_at));
    EXPECT_FALSE(watch.look(start + milliseconds(close_at + 10), 0, true)) << "closed";
    const auto loss = watch.loss(start + milliseconds(close_at + 5000));
    EXPECT_EQ(loss.lost, c.found_at >= 0);
    if (!loss.lost) {
      EXPECT_EQ(ms(loss.at), 0);
      EXPECT_EQ(ms(loss.unplayed), 0) << "nothing lost reads as none, never as a loss of 0";
      continue;
    }
    EXPECT_EQ(ms(loss.at), c.at);
    EXPECT_EQ(ms(loss.unplayed), close_at - c.at) << "up to the close";
    if (c.found_at <= 10'000) {
      EXPECT_EQ(ms(open_loss.unplayed), 10'000 - c.at) << "up to now";
    }
  }
}

TEST(SoundWatch, SaysWhenTheSoundStoppedInMinutesAndSeconds) {
  struct Case {
    long long at_ms;
    const char* line;
  };
  const Case cases[] = {
      {0, "intro: the sound device stopped at 0:00; the show goes on without sound"},
      {2970, "intro: the sound device stopped at 0:02; the show goes on without sound"},
      {63'500, "intro: the sound device stopped at 1:03; the show goes on without sound"},
      {600'000, "intro: the sound device stopped at 10:00; the show goes on without sound"},
  };
  for (const Case& c : cases) {
    backends::pacing::SoundLoss loss{true, milliseconds(c.at_ms), milliseconds(1)};
    EXPECT_EQ(backends::pacing::sound_lost_line("intro", loss), c.line);
  }
}

}  // namespace

/*
 * Decides from a growing sample count whether a sound device has stopped. opened() resets the
 * state, repeated look() calls add up the time without progress, and closed() fixes the end that
 * loss() measures to. A loss stays recorded after the close, until the next opened().
 */
#include "backends/pacing/sound_watch.h"

#include <algorithm>
#include <string>

namespace backends::pacing {

void SoundWatch::opened(Clock::time_point now, std::uint64_t samples) {
  open_ = true;
  lost_ = false;
  samples_ = samples;
  quiet_ = {};
  opened_at_ = last_look_ = last_sound_ = now;
}

bool SoundWatch::look(Clock::time_point now, std::uint64_t samples, bool stopped) {
  if (!open_ || lost_) return false;
  // A ten second pause between looks adds only 250 ms, so reaching the two second limit takes at
  // least eight looks without new samples.
  const Clock::duration gap = std::clamp(now - last_look_, Clock::duration{}, longest_gap);
  last_look_ = now;
  if (samples != samples_) {
    samples_ = samples;
    quiet_ = {};
    last_sound_ = now;
  } else {
    quiet_ += gap;
  }
  if (stopped) {
    lost_at_ = now;
  } else if (quiet_ >= quiet_limit) {
    lost_at_ = last_sound_;  // silent since the last sound it took
  } else {
    return false;
  }
  lost_ = true;
  return true;
}

void SoundWatch::closed(Clock::time_point now) {
  if (!open_) return;
  open_ = false;
  closed_at_ = now;
}

SoundLoss SoundWatch::loss(Clock::time_point now) const {
  if (!lost_) return {};
  // While the device is open the loss keeps growing with `now`; after the close it stays fixed.
  const Clock::time_point end = open_ ? now : closed_at_;
  return SoundLoss{true, lost_at_ - opened_at_, std::max(end - lost_at_, Clock::duration{})};
}

std::string minutes_and_seconds(Clock::duration time) {
  // Whole seconds, cut off and never negative: 65.9 s reads "1:05".
  const auto seconds = std::max<long long>(
      std::chrono::duration_cast<std::chrono::seconds>(time).count(), 0);
  const long long rest = seconds % 60;
  return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string sound_lost_line(const char* program, const SoundLoss& loss) {
  return std::string(program) + ": the sound device stopped at " + minutes_and_seconds(loss.at) +
         "; the show goes on without sound";
}

}  // namespace backends::pacing

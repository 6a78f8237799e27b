#include "backends/emulated/virtual_clock.h"

#include "platform/sound_output.h"

namespace backends::emulated {

VirtualClock::VirtualClock(EmulatedWindowing& windowing, int refresh_hz)
    : windowing_(windowing),
      refresh_hz_(static_cast<std::uint64_t>(refresh_hz > 0 ? refresh_hz : platform::refresh_hz)) {}

void VirtualClock::post_at_frame(std::uint64_t frame, platform::WindowEvent event) {
  scheduled_.push_back(Scheduled{frame, event, false});
}

void VirtualClock::pump() {
  // The pass about to run draws frame frames_ + 1 first. An event the full queue refused
  // is posted on a later pass.
  for (Scheduled& s : scheduled_) {
    if (!s.posted && s.frame <= frames_ + 1) s.posted = windowing_.post(s.event);
  }
}

std::uint64_t VirtualClock::sample() const { return frames_ * platform::show_sample_rate / refresh_hz_; }

}  // namespace backends::emulated

#pragma once
// The clock of a backend without a real screen: each presented frame moves it on by one
// refresh. Window events can be scheduled for a frame: they are posted so that the show's
// pass that draws frame F takes them, and frame F still shows what came before, frame
// F + 1 what the event brought. Same inputs, same frames, whatever the machine's speed.
#include <cstdint>
#include <vector>

#include "backends/emulated/emulated_windowing.h"
#include "platform/display_mode.h"

namespace backends::emulated {

class VirtualClock {
 public:
  // A refresh of 0 or less is the display mode's own.
  explicit VirtualClock(EmulatedWindowing& windowing, int refresh_hz = platform::refresh_hz);

  void post_at_frame(std::uint64_t frame, platform::WindowEvent event);
  // Before each pass of the show: posts the events due by the frame it draws first.
  void pump();
  // A frame was presented.
  void tick() { ++frames_; }

  std::uint64_t frames() const { return frames_; }
  // The time now, in samples of the sound device.
  std::uint64_t sample() const;

 private:
  struct Scheduled {
    std::uint64_t frame;
    platform::WindowEvent event;
    bool posted;
  };

  EmulatedWindowing& windowing_;
  std::uint64_t refresh_hz_;
  std::uint64_t frames_ = 0;
  std::vector<Scheduled> scheduled_;
};

}  // namespace backends::emulated

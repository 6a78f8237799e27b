#pragma once
// The command line of intro. Without options it behaves as the show always did: the whole
// screen, with sound, nothing printed.
#include "tools/command_line.h"

namespace viewer {

struct Options {
  bool window = false;  // a resizable window instead of the whole screen
  bool mute = false;    // no sound device; the music keeps its own clock
  bool stats = false;   // a timing report on standard output at the end
  bool no_vsync = false;  // frames paced by the clock even where the monitor's refresh is offered
};

// Its options, their usage and what each sets.
extern const command_line::Program<Options> program;

// Said on standard error when the show ends at once for want of a sound device.
inline constexpr const char* no_sound_device = "no sound device; run with --mute to watch without sound";

}  // namespace viewer

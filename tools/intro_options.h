#pragma once
// The command line of intro-show. Without options it behaves as the show always did: the whole
// screen, with sound, nothing printed.
#include "tools/command_line.h"

namespace viewer {

struct Options {
  bool window = false;  // a resizable window instead of the whole screen
  bool mute = false;    // no sound device; the music keeps its own clock
  bool stats = false;   // a timing report on standard output at the end
  bool no_vsync = false;  // frames paced by the clock even where the monitor's refresh is offered
  bool loop = false;      // the show again from the start each time it ends, until closed
  int display = 0;        // the monitor to show on, counted from 1; 0: the system's first
};

// Its options, their usage and what each sets.
extern const command_line::Program<Options> program;

// Said on standard error when the show ends at once for want of a sound device.
inline constexpr const char* no_sound_device = "no sound device; run with --mute to watch without sound";
// The same in a message box, for a viewer who started the show from a menu or a file manager
// and sees no standard error: the box offers what the line advises, or to quit.
inline constexpr const char* no_sound_device_box =
    "The show found no sound device.\n"
    "It can play without sound, the music keeping its own pace.";
inline constexpr const char* play_without_sound = "Play without sound";
inline constexpr const char* quit = "Quit";

}  // namespace viewer

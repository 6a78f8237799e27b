#pragma once
// A word to the viewer where the viewer looks: standard error when it is a terminal; also a
// message box where it is not (a program started from a menu or a file manager has nobody
// reading it), but only where there is a screen to show the box on, so that a run without
// one never waits for a click nobody can give.
namespace backends::sdl {

// What decides it, read from the process (surroundings()) or given by a test.
struct Surroundings {
  bool error_is_terminal = false;  // standard error
  bool display_named = false;      // DISPLAY or WAYLAND_DISPLAY set
  bool video_shows = false;        // SDL's video runs on a driver that shows windows
};

Surroundings surroundings();

// True when the box is shown as well as the line.
bool wants_box(const Surroundings& around);

// The line on standard error, and the box (titled as the program) where wants_box says.
// False when the line could not be written.
bool tell(const Surroundings& around, const char* program, const char* line, const char* box);

}  // namespace backends::sdl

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

// The line on standard error, and where wants_box says a box (titled as the program) that
// offers two ways on: `yes` (answered by Return) or `no` (by Escape, by closing the box, and
// by SIGTERM, SIGINT or SIGHUP unless the process ignores them). Call it with SDL's video
// shut down: the box opens a display of its own, in a process of its own.
struct Answer {
  bool said = false;  // the line was written
  bool yes = false;   // the box was shown and `yes` chosen
};
Answer ask(const Surroundings& around, const char* program, const char* line, const char* box,
           const char* yes, const char* no);

}  // namespace backends::sdl

/*
 * Describes the command line as constant data: a table pairs each option's spelling and help line
 * with a setter that writes into Options, and the program entry joins that table to the help text
 * around it. The parser is handed this entry and reports back filled-in Options or a refusal.
 */
#include "tools/intro_options.h"

namespace viewer {

namespace {

// The member pointer is a template argument, so each flag gets a plain function of its own that
// fits the table. The text goes unread, as flags take no value, and repeating a flag changes
// nothing.
template <bool Options::*flag>
bool set(Options& options, std::string_view) {
  options.*flag = true;
  return true;
}

#ifndef _WIN32
// More than any computer has: a number beyond it is refused as a slip of the keyboard.
constexpr int max_display = 64;

bool set_display(Options& options, std::string_view value) {
  // From 1, so --display 0 is refused and 0 keeps meaning that no monitor was chosen; 64 passes,
  // 65 does not.
  return command_line::read_number(value, options.display, 1, max_display);
}
#endif

constexpr command_line::Option<Options> options[] = {
    {"--window", nullptr, "start in a resizable 640x480 window", set<&Options::window>},
    {"--mute", nullptr, "play without opening a sound device (the music keeps its pace)",
     set<&Options::mute>},
    {"--stats", nullptr, "print a timing report when the show ends", set<&Options::stats>},
    {"--no-vsync", nullptr, "pace frames by the clock alone, not on the monitor's refresh",
     set<&Options::no_vsync>},
    {"--loop", nullptr, "play the show again and again until the window is closed",
     set<&Options::loop>},
#ifndef _WIN32
    // Windows' exclusive 320x200 mode takes the primary monitor.
    {"--display", "N", "show on monitor N, counted from 1 (default: the first)", set_display},
#endif
};

}  // namespace

// A constexpr object is local to its source file by default; the header's extern declaration,
// included above, is what lets other files link to it.
constexpr command_line::Program<Options> program = {
    "intro-show",
    "A real-time demo intro: three scenes of moving pictures at 320x200, played to\n"
    "its own tracker tune, 73.4 seconds long. It takes the whole screen by default.\n"
    "\n"
    "Keys:\n"
    "  Escape              move on to the next scene; in the last one, end the show\n"
    "  Alt+Enter           switch between a window and the whole screen\n"
    "  Alt+F4, Ctrl+C      end the show (as does closing the window)\n"
    "\n"
    "Options:\n",
    options,
    "\n"
    "Exit status: 0 when the show ended, however it ended, and at once without a sound\n"
    "device; 1 when it cannot start (no display); 2 for a bad argument.\n",
};

}  // namespace viewer

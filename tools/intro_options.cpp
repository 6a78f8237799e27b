#include "tools/intro_options.h"

namespace viewer {

const char* usage() {
  return "usage: intro [options]\n"
         "A real-time demo intro: three scenes of moving pictures at 320x200, played to\n"
         "its own tracker tune, about 75 seconds. It takes the whole screen by default.\n"
         "\n"
         "Keys:\n"
         "  Escape              move on to the next scene; in the last one, end the show\n"
         "  Alt+Enter           switch between a window and the whole screen\n"
         "  Alt+F4, Ctrl+C      end the show (as does closing the window)\n"
         "\n"
         "Options:\n"
         "  --window            start in a resizable 640x480 window\n"
         "  --mute              play without opening a sound device (the music keeps its pace)\n"
         "  --stats             print a timing report when the show ends\n"
         "  --no-vsync          pace frames by the clock alone, not on the monitor's refresh\n"
         "  --help              print this summary and exit\n"
         "  --version           print the version and exit\n"
         "\n"
         "Exit status: 0 when the show ended, however it ended, and at once without a sound\n"
         "device; 1 when it cannot start (no display); 2 for a bad argument.\n";
}

std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::string& error) {
  Options options;
  for (const std::string& argument : arguments) {
    bool Options::*flag = argument == "--window"    ? &Options::window
                          : argument == "--mute"    ? &Options::mute
                          : argument == "--stats"   ? &Options::stats
                          : argument == "--no-vsync" ? &Options::no_vsync
                          : argument == "--help"    ? &Options::help
                          : argument == "--version" ? &Options::version
                                                    : nullptr;
    if (flag == nullptr) {
      error = argument.rfind("-", 0) == 0 ? "unknown option " + argument
                                          : "unexpected argument " + argument;
      return std::nullopt;
    }
    options.*flag = true;
  }
  return options;
}

}  // namespace viewer

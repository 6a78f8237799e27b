// intro-show: the show on the real screen and sound card, through SDL2.
#include <exception>
#include <iostream>
#include <memory>

#include "backends/posix/standard_descriptors.h"
#include "backends/sdl/sdl_monitor.h"
#include "backends/sdl/sdl_notice.h"
#include "backends/sdl/sdl_platform.h"
#include "shell/show.h"
#include "tools/intro_options.h"

int main(int argc, char** argv) {
  backends::posix::hold_standard_descriptors();
  int status = 0;
  const auto options = command_line::read(viewer::program, argc, argv, status);
  if (!options) return status;
  try {
    backends::sdl::SdlOptions sdl;
    sdl.window = options->window;
    sdl.mute = options->mute;
    sdl.vsync = !options->no_vsync;
    sdl.display = options->display;
    sdl.program = viewer::program.name;
    // A line about the missing sound device that could not be written makes the run an
    // error, however it goes on.
    bool line_lost = false;
    // With --loop, each round as a run of its own: a new platform and a new show, so that
    // nothing of one round reaches the next.
    for (;;) {
      backends::sdl::Surroundings around;
      int no_sound_status = 0;
      {
        backends::sdl::SdlPlatform host(sdl);
        auto show = std::make_unique<shell::Show>(host.platform());
        if (show->start()) {
          while (show->pass()) {
          }
          const int status = show->finish();
          if (options->stats) {
            // A report lost to a full disk is an error, as an unwritten --help is.
            if (command_line::answer(viewer::program.name, host.timing_report()) != 0) return 1;
          }
          if (!options->loop || show->window_destroyed()) return line_lost ? 1 : status;
          // The next round where the viewer left this one: on the same monitor, in a window
          // or on the whole screen.
          sdl.window = !host.presenter().whole_screen();
          if (host.presenter().monitor() >= 0) sdl.display = host.presenter().monitor() + 1;
          continue;
        }
        around = backends::sdl::surroundings();
        no_sound_status = show->exit_code();
      }
      // Ending at once without sound is the show's own way; saying why, and offering to play
      // without sound, is ours. The show and SDL are shut down first: the box may wait long.
      const backends::sdl::Answer answer =
          backends::sdl::ask(around, viewer::program.name, viewer::no_sound_device,
                             viewer::no_sound_device_box, viewer::play_without_sound,
                             viewer::quit);
      line_lost = line_lost || !answer.said;
      if (!answer.yes) return line_lost ? 1 : no_sound_status;
      sdl.mute = true;
    }
  } catch (const backends::sdl::MissingMonitor& e) {
    std::cerr << viewer::program.name << ": --display " << e.number() << ": " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << viewer::program.name << ": " << e.what() << "\n";
    return 1;
  } catch (...) {
    std::cerr << viewer::program.name << ": unexpected error\n";
    return 1;
  }
}

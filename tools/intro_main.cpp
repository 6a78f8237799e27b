// intro: the show on the real screen and sound card, through SDL2.
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>

#include "backends/posix/standard_descriptors.h"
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
    backends::sdl::SdlPlatform host(sdl);
    auto show = std::make_unique<shell::Show>(host.platform());
    if (!show->start()) {
      // Ending at once without sound is the show's own way; saying why is ours.
      std::cerr << viewer::no_sound_device << "\n";
      // A line that cannot be written is an error, as a report that cannot be.
      return std::cerr ? show->exit_code() : 1;
    }
    while (show->pass()) {
    }
    const int status = show->finish();
    if (!options->stats) return status;
    std::ostringstream report;
    host.write_timing_report(report);
    // A report lost to a full disk is an error, as an unwritten --help is.
    return command_line::answer(viewer::program.name, report.str()) != 0 ? 1 : status;
  } catch (const std::exception& e) {
    std::cerr << "intro: " << e.what() << "\n";
    return 1;
  } catch (...) {
    std::cerr << "intro: unexpected error\n";
    return 1;
  }
}

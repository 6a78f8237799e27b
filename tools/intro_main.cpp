// intro: the show on the real screen and sound card, through SDL2.
#include <exception>
#include <iostream>
#include <memory>

#include "platform/sdl/sdl_platform.h"
#include "shell/program.h"

int main() {
  try {
    platform::sdl::SdlPlatform host;
    auto show = std::make_unique<shell::Show>(host.platform());
    return show->run();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (...) {
    std::cerr << "intro: unexpected error\n";
    return 1;
  }
}

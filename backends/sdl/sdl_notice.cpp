#include "backends/sdl/sdl_notice.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace backends::sdl {

namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

Surroundings surroundings() {
  Surroundings around;
  around.error_is_terminal = isatty(STDERR_FILENO) == 1;
  around.display_named = set("DISPLAY") || set("WAYLAND_DISPLAY");
  // The drivers that show nothing, asked for by name, have no screen for a box either.
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : nullptr;
  around.video_shows = driver != nullptr && std::strcmp(driver, "dummy") != 0 &&
                       std::strcmp(driver, "offscreen") != 0;
  return around;
}

bool wants_box(const Surroundings& around) {
  return !around.error_is_terminal && around.display_named && around.video_shows;
}

bool tell(const Surroundings& around, const char* program, const char* line, const char* box) {
  // Also where the box shows: a log or a journal may be reading standard error.
  const bool said = std::fprintf(stderr, "%s\n", line) >= 0 && std::fflush(stderr) == 0;
  if (wants_box(around))
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, program, box, nullptr);
  return said;
}

}  // namespace backends::sdl

#include "backends/sdl/sdl_platform.h"

#include "backends/sdl/sdl_monitor.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace backends::sdl {

namespace {

// Where a display was named, the name that could not be opened; else how to name one.
std::string no_display() {
  std::string named;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    named += (named.empty() ? "" : " or ") + std::string(variable) + "=" + value;
  }
  if (named.empty()) return "No display found: set DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER";
  return "Cannot open the display named by " + named;
}
}  // namespace

SdlLibrary::SdlLibrary() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("Cannot start SDL video: ") + SDL_GetError());
  // Without a screen SDL falls back to drivers that show nothing; the show would then run
  // unseen. They serve only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool shows_nothing = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                                                   std::strcmp(driver, "dummy") == 0);
  if (shows_nothing && (asked == nullptr || asked[0] == '\0')) {
    SDL_Quit();
    throw std::runtime_error(no_display());
  }
}

SdlLibrary::~SdlLibrary() { SDL_Quit(); }

SdlPlatform::SdlPlatform(const SdlOptions& options)
    : start_whole_screen_(!options.window),
      // The show's widening: where the renderer draws on the graphics hardware, a trial of
      // both ways at each new size keeps the cheaper (the timing report names the one kept).
      presenter_(Scaling::automatic,
                 PresenterOptions{options.refresh_hz, options.clock, options.vsync}),
      screen_(rasteriser_),
      windowing_(this),
      sound_(options.mute ? SdlSound::Kind::silent : SdlSound::Kind::sound, options.program),
      platform_{windowing_, screen_, sound_, system_} {
  if (options.display > 0) {
    const std::vector<SDL_Rect> monitors = monitor_bounds();
    const auto chosen = choose_monitor(monitors, options.display);
    if (!chosen) throw MissingMonitor(options.display, static_cast<int>(monitors.size()));
    monitor_ = chosen->index;
  }
  screen_.set_present_sink(&presenter_);
}

void SdlPlatform::toggle_whole_screen() {
  presenter_.set_whole_screen(!presenter_.whole_screen());
  apply_cursor();
}

std::string SdlPlatform::timing_report() const {
  return pacing::timing_report(pacing::TimingReport{presenter_.stats(), presenter_.refresh_hz(),
                                                    sound_.underruns(), presenter_.describe(),
                                                    sound_.sound_loss()});
}

void SdlPlatform::apply_cursor() {
  const bool shown = cursor_wanted_ || !presenter_.whole_screen();
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlPlatform::make_window(const platform::WindowNames& names) {
  if (!presenter_.create_window(names.title, start_whole_screen_, monitor_)) return false;
  presenter_.show_window();
  return true;
}

void SdlPlatform::window_closed() { presenter_.destroy_window(); }

void SdlPlatform::cursor_hidden() {
  // In a window the cursor stays, whatever the show asks: it belongs to the desktop there.
  cursor_wanted_ = false;
  apply_cursor();
}

void SdlPlatform::pump() {
  sound_.watch();
  if (hang_up_.take()) windowing_.post(platform::WindowEvent::close);
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) {
      // Closing the window, a window manager's Alt+F4 or an interrupt signal.
      windowing_.post(platform::WindowEvent::close);
    } else if (event.type == SDL_KEYDOWN) {
      const SDL_Keysym& key = event.key.keysym;
      const bool alt = (key.mod & KMOD_ALT) != 0;
      const bool ctrl = (key.mod & KMOD_CTRL) != 0;
      if ((key.sym == SDLK_F4 && alt) || (key.sym == SDLK_c && ctrl)) {
        // Without a window manager nobody else turns Alt+F4 into a close; Ctrl+C in the
        // window ends the show as it does in its terminal.
        windowing_.post(platform::WindowEvent::close);
      } else if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && alt) {
        // The window's business, not the show's: it never sees this key.
        if (event.key.repeat == 0) toggle_whole_screen();
      } else {
        windowing_.post(
            key.sym == SDLK_ESCAPE ? platform::WindowEvent::escape : platform::WindowEvent::other,
            static_cast<std::uint32_t>(key.sym), event.key.repeat != 0);
      }
    }
  }
}

}  // namespace backends::sdl

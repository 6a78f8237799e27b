#include "backends/sdl/sdl_platform.h"

#include "backends/sdl/sdl_monitor.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace backends::sdl {

namespace {
constexpr std::uintptr_t vk_none = 0xFF;
constexpr std::intptr_t repeat_count_one = 1;

// Set by the hang-up handler, taken by the next pump: the one thing a handler may touch.
volatile std::sig_atomic_t hung_up = 0;
void on_hang_up(int) { hung_up = 1; }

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

std::uintptr_t virtual_key(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<std::uintptr_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<std::uintptr_t>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<std::uintptr_t>(0x70 + (key - SDLK_F1));
  switch (key) {
    case SDLK_ESCAPE: return vk_escape;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    default: return vk_none;
  }
}

SdlPlatform::SdlPlatform(const SdlOptions& options)
    : start_whole_screen_(!options.window),
      // The show's widening: where the renderer draws on the graphics hardware, a trial of
      // both ways at each new size keeps the cheaper (the timing report names the one kept).
      presenter_(Scaling::automatic,
                 PresenterOptions{options.refresh_hz, options.clock, options.vsync}),
      screen_(rasteriser_),
      windowing_(no_hooks(), this),
      sound_(options.mute ? SdlSound::Kind::silent : SdlSound::Kind::sound, options.program),
      platform_{windowing_, screen_, sound_, system_} {
  if (options.display > 0) {
    const std::vector<SDL_Rect> monitors = monitor_bounds();
    const auto chosen = choose_monitor(monitors, options.display);
    if (!chosen) throw MissingMonitor(options.display, static_cast<int>(monitors.size()));
    monitor_ = chosen->index;
  }
  screen_.set_present_sink(&presenter_);
  struct sigaction action {};
  action.sa_handler = on_hang_up;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  hung_up = 0;
  sigaction(SIGHUP, &action, &previous_hang_up_);
  // Started with nohup: the hang-up stays ignored.
  if (previous_hang_up_.sa_handler == SIG_IGN) sigaction(SIGHUP, &previous_hang_up_, nullptr);
}

SdlPlatform::~SdlPlatform() { sigaction(SIGHUP, &previous_hang_up_, nullptr); }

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

bool SdlPlatform::make_window(const WindowCreation& creation) {
  return presenter_.create_window(creation.title, start_whole_screen_, monitor_);
}

void SdlPlatform::window_shown() { presenter_.show_window(); }

void SdlPlatform::window_destroyed() { presenter_.destroy_window(); }

void SdlPlatform::cursor_shown(bool shown) {
  // In a window the cursor stays, whatever the show asks: it belongs to the desktop there.
  cursor_wanted_ = shown;
  apply_cursor();
}

void SdlPlatform::pump() {
  sound_.watch();
  if (hung_up != 0) {
    hung_up = 0;
    windowing_.post(wm_syscommand, sc_close);
  }
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) {
      // Closing the window, a window manager's Alt+F4 or an interrupt signal.
      windowing_.post(wm_syscommand, sc_close);
    } else if (event.type == SDL_KEYDOWN) {
      const SDL_Keysym& key = event.key.keysym;
      const bool alt = (key.mod & KMOD_ALT) != 0;
      const bool ctrl = (key.mod & KMOD_CTRL) != 0;
      if ((key.sym == SDLK_F4 && alt) || (key.sym == SDLK_c && ctrl)) {
        // Without a window manager nobody else turns Alt+F4 into the close command; Ctrl+C
        // in the window ends the show as it does in its terminal.
        windowing_.post(wm_syscommand, sc_close);
      } else if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && alt) {
        // The window's business, not the show's: it never sees this key.
        if (event.key.repeat == 0) toggle_whole_screen();
      } else {
        windowing_.post(wm_keydown, virtual_key(key.sym),
                        repeat_count_one | (event.key.repeat != 0 ? key_previously_down : 0));
      }
    }
  }
}

}  // namespace backends::sdl

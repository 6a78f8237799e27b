#pragma once
// The show's platform on SDL2: the memory screen shown through a real window, the emulated
// window's queue fed with SDL's keyboard and quit events, SDL audio and POSIX system services.
#include <cstdint>
#include <string>

#include "backends/memory/memory_screen.h"
#include "backends/emulated/emulated_windowing.h"
#include "backends/posix/hang_up.h"
#include "backends/posix/posix_system.h"
#include "backends/sdl/sdl_presenter.h"
#include "backends/pacing/frame_stats.h"
#include "backends/sdl/sdl_sound.h"
#include "backends/text/rasteriser.h"
#include "platform/display_mode.h"
#include "platform/platform.h"

namespace backends::sdl {

// SDL_Init on construction, SDL_Quit on destruction; the first member of the platform so
// that it outlives everything made with SDL.
class SdlLibrary {
 public:
  // Throws std::runtime_error with SDL's reason when its video cannot start.
  SdlLibrary();
  ~SdlLibrary();
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
};

struct SdlOptions {
  bool window = false;  // start in a window instead of the whole screen
  bool mute = false;    // the silent sound device instead of SDL's sound
  int refresh_hz = platform::refresh_hz;  // the show's refresh the frames are paced to
  PaceClock* clock = nullptr;  // the real clock when null
  bool vsync = true;  // show frames on the monitor's refresh where presenting waits for it
  // The monitor for the window and the whole screen, counted from 1 as viewers count them;
  // 0 for the system's first. One that is not there throws MissingMonitor.
  int display = 0;
  // The program that says on standard error when the sound device stops; nothing is said
  // when null.
  const char* program = nullptr;
};

class SdlPlatform final : private emulated::WindowSystem {
 public:
  explicit SdlPlatform(const SdlOptions& options = SdlOptions{});
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  platform::Platform& platform() { return platform_; }
  SdlPresenter& presenter() { return presenter_; }
  SdlSound& sound() { return sound_; }

  // Alt+Enter: between a window and the whole screen; the cursor is hidden over the
  // picture only on the whole screen.
  void toggle_whole_screen();
  std::string timing_report() const;

 private:
  friend struct TestAccess;

  // WindowSystem
  bool make_window(const platform::WindowNames& names) override;
  void window_closed() override;
  void cursor_hidden() override;
  void pump() override;
  void apply_cursor();

  bool start_whole_screen_;
  int monitor_ = 0;  // SDL's index
  bool cursor_wanted_ = true;  // until the show hides it
  // A closed terminal's hang-up ends the show as SDL's interrupt does.
  posix::HangUp hang_up_;

  // Destroyed in reverse: the audio device closes (no more reports) before the
  // display and the window go, and SDL quits last.
  SdlLibrary library_;
  text::Rasteriser rasteriser_;
  SdlPresenter presenter_;
  memory::MemoryScreen screen_;
  emulated::EmulatedWindowing windowing_;
  SdlSound sound_;
  posix::PosixSystem system_;
  platform::Platform platform_;
};

}  // namespace backends::sdl

#pragma once
// The show's platform on Windows: every family a thin pass-through to the system's calls,
// but for the screen. There the exclusive 320x200 mode is tried first; where it is refused,
// or a window is asked for, the memory screen takes over, shown by a presenter of the
// program's own on the whole monitor or in a window, its text drawn by the system.
#include <windows.h>

#include <string>

#include "backends/memory/memory_screen.h"
#include "backends/win32/direct_draw/direct_draw_screen.h"
#include "backends/win32/surface_context.h"
#include "backends/win32/screen_choice.h"
#include "backends/win32/win32_display.h"
#include "backends/win32/win32_mute.h"
#include "backends/win32/win32_presenter.h"
#include "backends/win32/win32_system.h"
#include "backends/win32/win32_text.h"
#include "backends/win32/win32_wave_output.h"
#include "backends/win32/win32_windowing.h"
#include "platform/platform.h"

namespace backends::win32 {

struct Win32Options {
  bool window = false;  // a resizable window, never the exclusive mode
  bool vsync = true;    // frames on the compositor's refresh where it runs
  bool mute = false;    // a silent device that keeps the music's pace, no sound device
  // For the checks of the way out: DirectDraw refuses every display mode.
  bool refuse_exclusive = false;
};

class Win32Platform final : private ScreenChoiceEvents, private MessageFilter {
 public:
  explicit Win32Platform(HINSTANCE instance, const Win32Options& options = Win32Options{});
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  platform::Platform& platform() { return platform_; }
  // Alt+Enter: from the exclusive mode to a window, then between a window and the whole
  // monitor.
  void toggle_whole_screen();
  std::string timing_report() const;

 private:
  // ScreenChoiceEvents
  void windowed() override;
  // MessageFilter
  bool filter(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
              LRESULT& result) override;
  bool cursor_kept() const override;

  bool mute_;
  bool next_whole_screen_;
  // Destroyed in reverse: the audio device closes before the display library goes.
  Win32Windowing windowing_;
  Win32Display display_;
  Win32Presenter presenter_;
  SurfaceContext surface_context_;
  memory::MemoryScreen window_screen_{surface_context_};
  Win32Text text_;
  DirectDrawScreen exclusive_{display_, text_};
  ScreenChoice choice_;
  Win32WaveOutput wave_;
  Win32Mute silent_;
  Win32System system_;
  platform::Platform platform_;
};

}  // namespace backends::win32

#pragma once
// The show's platform on Windows: every family a thin pass-through to the system's calls.
#include <windows.h>

#include "backends/backend.h"
#include "backends/win32/win32_display.h"
#include "backends/win32/win32_system.h"
#include "backends/win32/win32_text.h"
#include "backends/win32/win32_wave_output.h"
#include "backends/win32/win32_windowing.h"
#include "platform/platform.h"

namespace backends::win32 {

class Win32Platform {
 public:
  explicit Win32Platform(HINSTANCE instance)
      : windowing_(instance), system_(instance) {}
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Platform& platform() { return platform_; }

 private:
  // Destroyed in reverse: the audio device closes before the display library goes.
  Win32Windowing windowing_;
  Win32Display display_;
  Win32Text text_;
  Win32WaveOutput wave_;
  Win32System system_;
  Platform platform_{windowing_, display_, text_, wave_, system_};
};

}  // namespace backends::win32

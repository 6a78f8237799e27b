#pragma once
// The tests' one way into what the Windows backend keeps private.
#include <windows.h>

#include "backends/win32/win32_wave_output.h"

namespace backends::win32 {

struct TestAccess {
  // The thread that reports the wave-out device's finished buffers; 0 when none runs.
  static DWORD reporting_thread(const Win32WaveOutput& wave) { return wave.reporter_id_.load(); }
};

}  // namespace backends::win32

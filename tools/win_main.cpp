// intro.exe: the show on Windows, through DirectDraw, waveOut, user32 and gdi32.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "backends/win32/win32_platform.h"
#include "shell/show.h"

namespace {

// The start-up failures are the only messages the program ever shows.
void report(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Outside the handler: the show has let go of its sound, display objects and window before
  // a report, and the display library is unloaded only after it.
  backends::win32::Win32Platform host(instance);
  try {
    auto show = std::make_unique<shell::Show>(host.platform());
    return show->run();
  } catch (const std::exception& e) {
    report(e.what());
    return 1;
  }
}

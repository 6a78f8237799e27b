// intro-show.exe: the show on Windows, through DirectDraw (or a window of its own), waveOut,
// user32 and gdi32.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "backends/win32/win32_box.h"
#include "backends/win32/win32_platform.h"
#include "backends/win32/win32_unicode.h"
#include "shell/show.h"
#include "tools/intro_options.h"

namespace {

// The start-up failures are the only messages the show ever shows.
void report(const char* text) {
  std::fputs((std::string(text) + "\n").c_str(), stderr);
  backends::win32::tell(L"Error", backends::win32::utf16_of(text), false);
}

bool usable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A program without a console of its own writes where it was started from: into the
// files or pipes it was given, or else the console of the command prompt that started it.
// Started from Explorer there is neither, and what it would print goes nowhere.
void find_console() {
  const bool out = usable(STD_OUTPUT_HANDLE);
  const bool err = usable(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  find_console();
  // As typed, whatever the code page: an argument is echoed back as it was given.
  const std::vector<std::string> arguments = backends::win32::command_line_arguments();
  std::string error;
  const auto request = command_line::parse(viewer::program, arguments, error);
  if (!request) {
    // Where nothing shows standard error, the box says it.
    const std::string usage = command_line::usage(viewer::program);
    command_line::refuse(viewer::program.name, error, usage);
    const std::string text = command_line::refusal_box(viewer::program.name, error);
    backends::win32::tell(backends::win32::utf16_of(viewer::program.name),
                          backends::win32::utf16_of(text), true);
    return 2;
  }
  if (request->help)
    return command_line::answer(viewer::program.name, command_line::usage(viewer::program));
  if (request->version)
    return command_line::answer(viewer::program.name, command_line::version(viewer::program.name));
  const viewer::Options& options = request->options;
  backends::win32::Win32Options win32;
  win32.window = options.window;
  win32.vsync = !options.no_vsync;
  win32.mute = options.mute;
#ifdef INTRO_REFUSED_DISPLAY
  win32.refuse_exclusive = true;
#endif
  // With --loop, each round as a run of its own: a new platform and a new show, so that
  // nothing of one round reaches the next.
  for (;;) {
    // Outside the handler: the show has let go of its sound, display objects and window
    // before a report, and the display library is unloaded only after it.
    backends::win32::Win32Platform host(instance, win32);
    int status = 0;
    bool again = false;
    bool played = true;
    try {
      auto show = std::make_unique<shell::Show>(host.platform());
      if (show->start()) {
        while (show->pass()) {
        }
        status = show->finish();
        again = options.loop && !show->window_destroyed();
      } else {
        // Ending at once without sound is the show's own way; saying why, and offering to
        // play without sound, is ours, where a program started from Explorer has nothing
        // but a box.
        std::fputs((std::string(viewer::no_sound_device) + "\n").c_str(), stderr);
        status = show->exit_code();
        if (backends::win32::ask(backends::win32::utf16_of(viewer::program.name),
                                 backends::win32::utf16_of(viewer::no_sound_device_box),
                                 backends::win32::utf16_of(viewer::play_without_sound),
                                 backends::win32::utf16_of(viewer::quit))) {
          // Again, muted: this round showed nothing to report.
          win32.mute = true;
          again = true;
          played = false;
        }
      }
    } catch (const std::exception& e) {
      report(e.what());
      return 1;
    }
    if (options.stats && played) {
      // A report lost to a full disk or a closed output is an error, as an unwritten --help is.
      if (command_line::answer(viewer::program.name, host.timing_report()) != 0) return 1;
    }
    if (!again) return status;
  }
}

/*
 * Wires the window, the two screens, the sound device and the system services into one platform
 * object, and steers the picture between exclusive mode, whole monitor and window. Window messages
 * come in through filter() ahead of the show; Alt+Enter there leads to toggle_whole_screen(). The
 * presenter stays idle until windowed() attaches it, and filter() leaves painting and sizing
 * messages alone until then.
 */
#include "backends/win32/win32_platform.h"

#include "backends/pacing/frame_stats.h"

namespace backends::win32 {

Win32Platform::Win32Platform(HINSTANCE instance, const Win32Options& options)
    : mute_(options.mute),
      next_whole_screen_(!options.window),
      windowing_(instance),
      display_(windowing_, options.refuse_exclusive),
      presenter_(options.vsync),
      choice_(exclusive_, window_screen_, *this, options.window),
      system_(instance),
      platform_{windowing_, choice_,
                options.mute ? static_cast<platform::SoundOutput&>(silent_)
                             : static_cast<platform::SoundOutput&>(wave_),
                system_} {
  // Frames drawn on the memory screen reach the presenter through this sink.
  window_screen_.set_present_sink(&presenter_);
  windowing_.set_filter(this);
}

void Win32Platform::windowed() { presenter_.attach(windowing_.window(), next_whole_screen_); }

void Win32Platform::toggle_whole_screen() {
  if (!choice_.windowed()) {
    // Set before leaving, because windowed() reads it to choose the presenter's first placement.
    next_whole_screen_ = false;
    choice_.leave_exclusive();
    return;
  }
  // Kept here as well as in the presenter, so a later attach uses the last choice.
  next_whole_screen_ = !presenter_.whole_screen();
  presenter_.set_whole_screen(next_whole_screen_);
}

bool Win32Platform::cursor_kept() const {
  return presenter_.attached() && !presenter_.whole_screen();
}

bool Win32Platform::filter(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                           LRESULT& result) {
  // Bit 29 of lparam says Alt is held, bit 30 that the key was already down.
  constexpr LPARAM alt_down = LPARAM{1} << 29;
  constexpr LPARAM repeated = LPARAM{1} << 30;
  switch (message) {
    case WM_SYSKEYDOWN:
      // The window's business, not the show's: it never sees this key.
      if (wparam == VK_RETURN && (lparam & alt_down) != 0) {
        // A held key repeats: only the first press toggles, but the repeats are swallowed too.
        if ((lparam & repeated) == 0) toggle_whole_screen();
        result = 0;
        return true;
      }
      return false;
    case WM_SYSCHAR:
      // Alt+Enter's character, which would only ring the bell.
      if (wparam == '\r' && (lparam & alt_down) != 0) {
        result = 0;
        return true;
      }
      return false;
    default:
      break;
  }
  if (!presenter_.attached()) return false;
  switch (message) {
    case WM_SIZE:
      presenter_.resized();
      // Not consumed: the new size is only noted, and the message goes on.
      return false;
    case WM_ERASEBKGND:
      result = 1;  // the picture and its bars cover every pixel
      return true;
    case WM_SYSCOMMAND:
      // Alt alone (as after Alt+Enter) would open the window's menu, whose modal loop
      // stops the show and takes its Escapes: the show has no menu.
      if ((wparam & 0xFFF0) == SC_KEYMENU) {
        result = 0;
        return true;
      }
      return false;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // BeginPaint also validates the window; without it WM_PAINT would keep coming.
      if (HDC dc = BeginPaint(window, &paint)) {
        presenter_.repaint(dc);
        EndPaint(window, &paint);
      }
      result = 0;
      return true;
    }
    default:
      return false;
  }
}

std::string Win32Platform::timing_report() const {
  const std::uint64_t underruns = mute_ ? silent_.underruns() : wave_.underruns();
  pacing::TimingReport report{presenter_.stats(), presenter_.refresh_hz(), underruns,
                              presenter_.describe()};
  report.sound_refused = mute_ ? 0 : wave_.refused();
  return pacing::timing_report(report);
}

}  // namespace backends::win32

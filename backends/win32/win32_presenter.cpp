#include "backends/win32/win32_presenter.h"

#include <string>

namespace backends::win32 {

namespace {

// The window's first client size: twice 320x240, the picture's 4:3 shape.
constexpr int windowed_width = 640;
constexpr int windowed_height = 480;

RECT monitor_of(HWND window, bool work_area) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info))
    return work_area ? info.rcWork : info.rcMonitor;
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

Win32Presenter::Win32Presenter(bool vsync)
    : vsync_(vsync) {
  // Loaded here: the compositor's library is not on every system the show runs on.
  dwm_ = LoadLibraryA("dwmapi.dll");
  if (dwm_ != nullptr) {
    dwm_flush_ = reinterpret_cast<DwmFlushFunction>(
        reinterpret_cast<void*>(GetProcAddress(dwm_, "DwmFlush")));
    dwm_enabled_ = reinterpret_cast<DwmIsCompositionEnabledFunction>(
        reinterpret_cast<void*>(GetProcAddress(dwm_, "DwmIsCompositionEnabled")));
  }
  info_.bmiHeader.biSize = sizeof info_.bmiHeader;
  info_.bmiHeader.biPlanes = 1;
  info_.bmiHeader.biBitCount = 32;  // 0x00RRGGBB words, as the widening writes them
  info_.bmiHeader.biCompression = BI_RGB;
}

Win32Presenter::~Win32Presenter() {
  if (dwm_ != nullptr) FreeLibrary(dwm_);
}

void Win32Presenter::attach(HWND window, bool whole_screen) {
  window_ = window;
  applied_ = false;
  have_windowed_ = false;
  set_whole_screen(whole_screen);
}

void Win32Presenter::set_whole_screen(bool whole_screen) {
  if (window_ == nullptr || (applied_ && whole_screen == whole_screen_)) return;
  RECT place{};
  DWORD style = 0;
  if (whole_screen) {
    // The window's own place, to go back to.
    if (applied_ && !whole_screen_ && GetWindowRect(window_, &windowed_)) have_windowed_ = true;
    // Borderless over the whole monitor: no mode is changed, the compositor shows it as is.
    place = monitor_of(window_, false);
    style = WS_POPUP | WS_VISIBLE;
  } else {
    style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    if (have_windowed_) {
      place = windowed_;
    } else {
      // 640x480 inside, in the middle of the monitor's work area.
      const RECT work = monitor_of(window_, true);
      RECT frame{0, 0, windowed_width, windowed_height};
      AdjustWindowRectEx(&frame, style, FALSE, 0);
      const int width = frame.right - frame.left;
      const int height = frame.bottom - frame.top;
      const int x = work.left + (work.right - work.left - width) / 2;
      const int y = work.top + (work.bottom - work.top - height) / 2;
      place = RECT{x, y, x + width, y + height};
    }
  }
  whole_screen_ = whole_screen;
  applied_ = true;
  SetWindowLongPtrA(window_, GWL_STYLE, static_cast<LONG_PTR>(style));
  // The exclusive mode may have left the window above every other: a window is not.
  SetWindowLongPtrA(window_, GWL_EXSTYLE,
                    GetWindowLongPtrA(window_, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_TOPMOST});
  SetWindowPos(window_, whole_screen ? HWND_TOP : HWND_NOTOPMOST, place.left, place.top,
               place.right - place.left, place.bottom - place.top,
               SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  resized();
  apply_cursor();
  InvalidateRect(window_, nullptr, FALSE);
}

void Win32Presenter::apply_cursor() const {
  // Hidden over the picture on the whole screen; in a window it belongs to the desktop.
  if (whole_screen_) {
    while (ShowCursor(FALSE) >= 0) {
    }
  } else {
    while (ShowCursor(TRUE) < 0) {
    }
  }
}

std::string Win32Presenter::describe() const {
  if (!attached()) return "the exclusive 320x200 mode";
  std::string text = "GDI, widened on the CPU";
  if (on_compositor_ && display_hz_ > 0)
    text += ", shown on the compositor's " + std::to_string(display_hz_) + " Hz refresh";
  else
    text += ", paced by the clock";
  return text;
}

void Win32Presenter::fit_output() {
  RECT client{};
  if (!GetClientRect(window_, &client)) return;
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width == output_width_ && height == output_height_) return;
  // Only when the output changes size: never per frame.
  output_width_ = width;
  output_height_ = height;
  area_ = widening::four_by_three_area(width, height);
  pixels_.assign(static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height),
                 0);
  have_frame_ = false;
  if (area_.width > 0) widening_.fit(area_.width, area_.height,
                                     widening::widening_factors(area_, 0, 0));
  info_.bmiHeader.biWidth = area_.width;
  info_.bmiHeader.biHeight = -area_.height;  // top row first
  // A new size may be a new monitor: its refresh, where the compositor shows the frames.
  BOOL composing = FALSE;
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  display_hz_ = EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) &&
                        mode.dmDisplayFrequency > 1
                    ? static_cast<int>(mode.dmDisplayFrequency)
                    : 0;
  on_compositor_ = vsync_ && dwm_flush_ != nullptr && dwm_enabled_ != nullptr &&
                   SUCCEEDED(dwm_enabled_(&composing)) && composing && display_hz_ > 0;
  pacing_.set_display_period(on_compositor_ ? pacing_.ticks_per_second() / display_hz_ : 0);
}

void Win32Presenter::draw(HDC dc) const {
  RECT client{};
  GetClientRect(window_, &client);
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  if (area_.width == 0 || !have_frame_) {
    FillRect(dc, &client, black);
    return;
  }
  // The bars around the area, then the picture over it: every pixel drawn once.
  const RECT bars[] = {
      {client.left, client.top, area_.x, client.bottom},
      {area_.x + area_.width, client.top, client.right, client.bottom},
      {area_.x, client.top, area_.x + area_.width, area_.y},
      {area_.x, area_.y + area_.height, area_.x + area_.width, client.bottom},
  };
  for (const RECT& bar : bars)
    if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
  SetDIBitsToDevice(dc, area_.x, area_.y, static_cast<DWORD>(area_.width),
                    static_cast<DWORD>(area_.height), 0, 0, 0, static_cast<UINT>(area_.height),
                    pixels_.data(), &info_, DIB_RGB_COLORS);
}

void Win32Presenter::repaint(HDC dc) {
  if (window_ != nullptr) draw(dc);
}

void Win32Presenter::present(const memory::FrameView& frame) {
  pacing_.arrived();
  const bool drawable = window_ != nullptr && frame.pixels != nullptr &&
                        frame.width == platform::screen_width &&
                        frame.height == platform::screen_height &&
                        (frame.bits_per_pixel == 8 || frame.bits_per_pixel == 16);
  if (drawable) fit_output();
  const pacing::Plan plan = pacing_.plan();
  if (!plan.show || !drawable || area_.width == 0) {
    pacing_.pass(plan);
    return;
  }
  widening_.widen(frame, reinterpret_cast<std::uint8_t*>(pixels_.data()), area_.width * 4);
  have_frame_ = true;
  pacing_.wait(plan);
  if (HDC dc = GetDC(window_)) {
    draw(dc);
    ReleaseDC(window_, dc);
  }
  GdiFlush();
  // Comes back once the compositor has taken the frame to the screen.
  if (on_compositor_) dwm_flush_();
  pacing_.presented();
  // DwmFlush did not wait for a refresh after all: the clock alone paces from now on.
  if (on_compositor_ && pacing_.display_period() == 0) on_compositor_ = false;
}

}  // namespace backends::win32

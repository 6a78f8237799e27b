#include "backends/win32/win32_windowing.h"

#include "platform/display_mode.h"

namespace backends::win32 {

namespace {

// The show's window class and window, as it has always registered and created them.
constexpr UINT class_style = CS_HREDRAW | CS_VREDRAW;
constexpr const char* icon_name = "MainIcon";  // a resource; without it the class has none
// A small value stands for a system colour number plus one.
constexpr std::uintptr_t background_brush = 4;
constexpr DWORD window_style = WS_POPUP;  // no border, no caption; shown once created

}  // namespace

Win32Windowing::~Win32Windowing() {
  // The show is gone by now: what the window still receives goes to the default procedure.
  routing_ = false;
  filter_ = nullptr;
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  if (!class_name_.empty()) UnregisterClassA(class_name_.c_str(), instance_);
}

bool Win32Windowing::open_window(const platform::WindowNames& names) {
  if (window_ != nullptr || names.class_name == nullptr) return false;
  WNDCLASSA native{};
  native.style = class_style;
  native.lpfnWndProc = &Win32Windowing::route;
  native.hInstance = instance_;
  native.hIcon = LoadIconA(instance_, icon_name);
  native.hCursor = LoadCursor(nullptr, IDC_ARROW);
  native.hbrBackground = reinterpret_cast<HBRUSH>(background_brush);
  native.lpszClassName = names.class_name;
  if (RegisterClassA(&native) == 0) return false;
  class_name_ = names.class_name;
  HWND window =
      CreateWindowExA(0, names.class_name, names.title, window_style, 0, 0, platform::screen_width,
                      platform::screen_height, nullptr, nullptr, instance_, this);
  if (window == nullptr) return false;
  window_ = window;
  ShowWindow(window, SW_SHOW);
  // The window of a later round (--loop) follows one that is gone, which took the keyboard
  // with it: the keys come to the new one as they came to the first.
  SetForegroundWindow(window);
  UpdateWindow(window);
  return true;
}

LRESULT CALLBACK Win32Windowing::route(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Windowing*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE (such as WM_GETMINMAXINFO) have no object yet.
  if (self == nullptr || !self->routing_) return DefWindowProcA(window, message, wparam, lparam);
  LRESULT handled = 0;
  if (self->filter_ != nullptr && self->filter_->filter(window, message, wparam, lparam, handled))
    return handled;
  return self->procedure(window, message, wparam, lparam);
}

LRESULT Win32Windowing::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
      // Never the default handling; Escape alone is the show's.
      if ((wparam & 0xFFFF) == VK_ESCAPE) taken_ = platform::WindowEvent::escape;
      return 0;
    case WM_CLOSE:
      // The default handling would destroy the window here; the show closes it instead,
      // once it has shut down. The close command (SC_CLOSE) comes here through DefWindowProc.
      close_asked_ = true;
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

platform::WindowEvent Win32Windowing::next_event() {
  // A close sent from elsewhere reaches the procedure inside the peek, with or without a
  // message to take.
  MSG message{};
  platform::WindowEvent event = platform::WindowEvent::none;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    taken_ = platform::WindowEvent::other;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    event = taken_;
  }
  if (close_asked_ && event != platform::WindowEvent::escape) {
    close_asked_ = false;
    return platform::WindowEvent::close;
  }
  return event;
}

void Win32Windowing::hide_cursor() {
  if (filter_ != nullptr && filter_->cursor_kept()) return;
  ShowCursor(FALSE);
}

bool Win32Windowing::close_window() {
  if (window_ == nullptr || DestroyWindow(window_) == 0) return false;
  window_ = nullptr;
  close_asked_ = false;
  return true;
}

}  // namespace backends::win32

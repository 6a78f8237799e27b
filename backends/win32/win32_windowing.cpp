#include "backends/win32/win32_windowing.h"

namespace backends::win32 {

Win32Windowing::~Win32Windowing() {
  // The show is gone by now: what the window still receives goes to the default procedure.
  procedure_ = nullptr;
  filter_ = nullptr;
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  if (!class_name_.empty()) UnregisterClassA(class_name_.c_str(), instance_);
}

bool Win32Windowing::register_class(const WindowClass& window_class) {
  if (window_class.procedure == nullptr || window_class.class_name == nullptr) return false;
  WNDCLASSA native{};
  native.style = window_class.style;
  native.lpfnWndProc = &Win32Windowing::route;
  native.cbClsExtra = window_class.class_extra;
  native.cbWndExtra = window_class.window_extra;
  native.hInstance = instance_;
  // The program's icon resource by name; without one the class has no icon.
  native.hIcon = window_class.icon_name != nullptr ? LoadIconA(instance_, window_class.icon_name)
                                                   : nullptr;
  native.hCursor = window_class.arrow_cursor ? LoadCursor(nullptr, IDC_ARROW) : nullptr;
  // A small value stands for a system colour number plus one.
  native.hbrBackground = reinterpret_cast<HBRUSH>(window_class.background_brush);
  native.lpszMenuName = window_class.menu_name;
  native.lpszClassName = window_class.class_name;
  procedure_ = window_class.procedure;
  if (RegisterClassA(&native) != 0) {
    class_name_ = window_class.class_name;
    return true;
  }
  procedure_ = nullptr;
  return false;
}

WindowHandle Win32Windowing::create_window(const WindowCreation& creation) {
  HWND window = CreateWindowExA(creation.ex_style, creation.class_name, creation.title,
                                creation.style, creation.x, creation.y, creation.width,
                                creation.height, nullptr, nullptr, instance_, this);
  if (window != nullptr) window_ = window;
  return handle(window);
}

LRESULT CALLBACK Win32Windowing::route(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Windowing*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE (such as WM_GETMINMAXINFO) have no object yet.
  if (self == nullptr || self->procedure_ == nullptr)
    return DefWindowProcA(window, message, wparam, lparam);
  LRESULT handled = 0;
  if (self->filter_ != nullptr && self->filter_->filter(window, message, wparam, lparam, handled))
    return handled;
  return static_cast<LRESULT>(self->procedure_->window_procedure(
      handle(window), message, static_cast<std::uintptr_t>(wparam),
      static_cast<std::intptr_t>(lparam)));
}

void Win32Windowing::show_window(WindowHandle window, int command) {
  ShowWindow(native(window), command);
  // The window of a later round (--loop) follows one that is gone, which took the keyboard
  // with it: the keys come to the new one as they came to the first.
  if (command == SW_SHOW) SetForegroundWindow(native(window));
}

void Win32Windowing::update_window(WindowHandle window) { UpdateWindow(native(window)); }

bool Win32Windowing::peek_message(Message& message) {
  MSG taken{};
  if (!PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE)) return false;
  last_ = taken;
  message.window = handle(taken.hwnd);
  message.id = taken.message;
  message.wparam = static_cast<std::uintptr_t>(taken.wParam);
  message.lparam = static_cast<std::intptr_t>(taken.lParam);
  return true;
}

MSG Win32Windowing::native_message(const Message& message) const {
  if (handle(last_.hwnd) == message.window && last_.message == message.id &&
      static_cast<std::uintptr_t>(last_.wParam) == message.wparam &&
      static_cast<std::intptr_t>(last_.lParam) == message.lparam)
    return last_;
  MSG built{};
  built.hwnd = native(message.window);
  built.message = message.id;
  built.wParam = static_cast<WPARAM>(message.wparam);
  built.lParam = static_cast<LPARAM>(message.lparam);
  return built;
}

void Win32Windowing::translate_message(const Message& message) {
  const MSG native = native_message(message);
  TranslateMessage(&native);
}

std::intptr_t Win32Windowing::dispatch_message(const Message& message) {
  const MSG native = native_message(message);
  return static_cast<std::intptr_t>(DispatchMessageA(&native));
}

void Win32Windowing::post_quit_message(int exit_code) { PostQuitMessage(exit_code); }

std::intptr_t Win32Windowing::default_window_procedure(WindowHandle window, std::uint32_t message,
                                                       std::uintptr_t wparam,
                                                       std::intptr_t lparam) {
  return static_cast<std::intptr_t>(DefWindowProcA(native(window), message,
                                                   static_cast<WPARAM>(wparam),
                                                   static_cast<LPARAM>(lparam)));
}

bool Win32Windowing::destroy_window(WindowHandle window) {
  if (DestroyWindow(native(window)) == 0) return false;
  if (native(window) == window_) window_ = nullptr;
  return true;
}

int Win32Windowing::show_cursor(bool show) {
  if (!show && filter_ != nullptr && filter_->cursor_kept()) return 0;
  return ShowCursor(show ? TRUE : FALSE);
}

}  // namespace backends::win32

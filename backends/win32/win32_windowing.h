#pragma once
// Windows and messages on user32: the class, the window, the message queue and the default
// window procedure, passed straight through.
#include <windows.h>

#include <string>

#include "backends/backend.h"
#include "platform/windowing.h"

namespace backends::win32 {

// The platform's own say over the show's window, before the show's procedure sees a message.
class MessageFilter {
 public:
  // True when the message was handled here, with its result: the show never sees it.
  virtual bool filter(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                      LRESULT& result) = 0;
  // The cursor stays visible, whatever the show asks (over a window it is the desktop's).
  virtual bool cursor_kept() const = 0;

 protected:
  ~MessageFilter() = default;
};

class Win32Windowing final : public Windowing {
 public:
  explicit Win32Windowing(HINSTANCE instance) : instance_(instance) {}
  // Destroys the window the show left standing (its own end does) and unregisters the
  // class, so that a new platform in the same process (a new round of --loop) starts as the
  // first did.
  ~Win32Windowing();
  Win32Windowing(const Win32Windowing&) = delete;
  Win32Windowing& operator=(const Win32Windowing&) = delete;

  bool register_class(const WindowClass& window_class) override;
  WindowHandle create_window(const WindowCreation& creation) override;
  void show_window(WindowHandle window, int command) override;
  void update_window(WindowHandle window) override;
  bool peek_message(Message& message) override;
  void translate_message(const Message& message) override;
  std::intptr_t dispatch_message(const Message& message) override;
  void post_quit_message(int exit_code) override;
  std::intptr_t default_window_procedure(WindowHandle window, std::uint32_t message,
                                         std::uintptr_t wparam, std::intptr_t lparam) override;
  bool destroy_window(WindowHandle window) override;
  int show_cursor(bool show) override;

  void set_filter(MessageFilter* filter) { filter_ = filter; }
  // The show's window (null before it is made and once it is gone).
  HWND window() const { return window_; }

  static HWND native(WindowHandle window) { return reinterpret_cast<HWND>(window); }
  static WindowHandle handle(HWND window) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
  }

 private:
  // The class's procedure: finds this object through the window's user data, set from the
  // creation parameter when the window is first created.
  static LRESULT CALLBACK route(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The full message last taken, so that translation and dispatch see its time and point too.
  MSG native_message(const Message& message) const;

  HINSTANCE instance_;
  WindowProcedure* procedure_ = nullptr;
  MessageFilter* filter_ = nullptr;
  MSG last_{};
  std::string class_name_;  // once registered
  HWND window_ = nullptr;   // the one created
};

}  // namespace backends::win32

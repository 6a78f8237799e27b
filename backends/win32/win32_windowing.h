#pragma once
// The show's window on user32: its class and window, the thread's message queue and the
// window procedure, whose messages become the show's events.
#include <windows.h>

#include <string>

#include "platform/windowing.h"

namespace backends::win32 {

// The platform's own say over the show's window, before the window procedure sees a message.
class MessageFilter {
 public:
  // True when the message was handled here, with its result: the show never hears of it.
  virtual bool filter(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                      LRESULT& result) = 0;
  // The cursor stays visible, whatever the show asks (over a window it is the desktop's).
  virtual bool cursor_kept() const = 0;

 protected:
  ~MessageFilter() = default;
};

class Win32Windowing final : public platform::Windowing {
 public:
  explicit Win32Windowing(HINSTANCE instance) : instance_(instance) {}
  // Destroys the window the show left standing (its own end does) and unregisters the
  // class, so that a new platform in the same process (a new round of --loop) starts as the
  // first did.
  ~Win32Windowing();
  Win32Windowing(const Win32Windowing&) = delete;
  Win32Windowing& operator=(const Win32Windowing&) = delete;

  // Registers the class and creates the window as the show always had them, then shows it.
  bool open_window(const platform::WindowNames& names) override;
  // Takes one message for any window of the thread, translated and dispatched: Escape's key
  // down, the close the system's handling of the close command asks (Alt+F4, the task
  // bar, "end task"), or another message.
  platform::WindowEvent next_event() override;
  void hide_cursor() override;
  bool close_window() override;

  void set_filter(MessageFilter* filter) { filter_ = filter; }
  // The window while it stands, for the screen; null otherwise.
  HWND window() const { return window_; }

 private:
  // The class's procedure: finds this object through the window's user data, set from the
  // creation parameter when the window is first created.
  static LRESULT CALLBACK route(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HINSTANCE instance_;
  MessageFilter* filter_ = nullptr;
  bool routing_ = true;     // false once this object is going
  std::string class_name_;  // once registered
  HWND window_ = nullptr;   // the one created
  // what the message being dispatched meant
  platform::WindowEvent taken_ = platform::WindowEvent::none;
  bool close_asked_ = false;  // a close not yet taken
};

}  // namespace backends::win32

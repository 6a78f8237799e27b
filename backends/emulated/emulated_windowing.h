#pragma once
// Windows and messages without a window system: one window class, one window, a message
// queue, the quit message and the default window procedure. The headless backend uses it as
// it is; the SDL2 backend feeds it the events of its real window.
#include <array>
#include <cstdint>

#include "backends/backend.h"
#include "backends/emulated/calls.h"
#include "platform/windowing.h"

namespace backends::emulated {

// What a backend wants to know of the window, and where it brings in its system's events.
class WindowEvents {
 public:
  // Makes the system's own window for the program's. False when the system cannot: the
  // program's window is then refused, as the real call refuses it.
  virtual bool make_window(const WindowCreation&) { return true; }
  virtual void window_shown() {}
  virtual void window_destroyed() {}
  virtual void cursor_shown(bool) {}
  // Called before every peek: the place to post the system's pending events.
  virtual void pump() {}

 protected:
  ~WindowEvents() = default;
};

class EmulatedWindowing final : public Windowing {
 public:
  explicit EmulatedWindowing(CallHooks& hooks = no_hooks(), WindowEvents* events = nullptr)
      : hooks_(hooks), events_(events) {}

  // A message from the system (a key, the close command) for the program's window.
  // Returns false when the queue is full. The close command is never refused: when it finds
  // no room it is taken next, ahead of the keys that filled the queue. A key's
  // auto-repeat joins that key's repeat still waiting at the end of the queue, counted in its
  // repeat count as the system does, so a held key never fills the queue.
  bool post(std::uint32_t message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);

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

  bool window_exists() const { return window_ != WindowHandle::none; }
  bool window_visible() const { return visible_; }
  int cursor_count() const { return cursor_count_; }
  WindowHandle window() const { return window_; }
  const WindowClass& registered_class() const { return class_; }
  const WindowCreation& creation() const { return creation_; }

 private:
  static constexpr std::size_t capacity = 64;
  CallHooks& hooks_;
  WindowEvents* events_;
  WindowClass class_{};
  bool registered_ = false;
  WindowCreation creation_{};
  WindowHandle window_ = WindowHandle::none;
  std::uintptr_t next_window_ = 1;
  bool visible_ = false;
  int cursor_count_ = 0;
  bool quit_posted_ = false;
  int quit_code_ = 0;
  std::array<Message, capacity> queue_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  bool close_waiting_ = false;
};

}  // namespace backends::emulated

#pragma once
// Family 1: windows and messages.
#include <cstdint>

#include "platform/handles.h"

namespace platform {

inline constexpr std::uint32_t wm_create = 0x0001;
inline constexpr std::uint32_t wm_destroy = 0x0002;
inline constexpr std::uint32_t wm_close = 0x0010;
inline constexpr std::uint32_t wm_quit = 0x0012;
inline constexpr std::uint32_t wm_keydown = 0x0100;
inline constexpr std::uint32_t wm_syscommand = 0x0112;
inline constexpr std::uintptr_t sc_close = 0xF060;
inline constexpr std::uintptr_t vk_escape = 27;
// A key-down's lparam: the repeat count in bits 0 to 15, bit 30 set for an auto-repeat.
inline constexpr std::intptr_t key_repeat_count_mask = 0xFFFF;
inline constexpr std::intptr_t key_previously_down = std::intptr_t{1} << 30;

inline constexpr std::uint32_t cs_hredraw = 0x0002;
inline constexpr std::uint32_t cs_vredraw = 0x0001;
inline constexpr std::uint32_t ws_popup = 0x80000000u;
inline constexpr int sw_show = 5;

struct Message {
  WindowHandle window = WindowHandle::none;
  std::uint32_t id = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
};

class WindowProcedure {
 public:
  virtual std::intptr_t window_procedure(WindowHandle window, std::uint32_t message,
                                         std::uintptr_t wparam, std::intptr_t lparam) = 0;

 protected:
  ~WindowProcedure() = default;
};

struct WindowClass {
  std::uint32_t style = 0;
  WindowProcedure* procedure = nullptr;
  int class_extra = 0;
  int window_extra = 0;
  const char* icon_name = nullptr;  // resource name; absent icons leave the class without one
  bool arrow_cursor = true;
  std::uintptr_t background_brush = 0;
  const char* menu_name = nullptr;
  const char* class_name = nullptr;
};

struct WindowCreation {
  std::uint32_t ex_style = 0;
  const char* class_name = nullptr;
  const char* title = nullptr;
  std::uint32_t style = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class Windowing {
 public:
  virtual ~Windowing() = default;
  virtual bool register_class(const WindowClass& window_class) = 0;
  // The class's procedure receives WM_CREATE during this call.
  virtual WindowHandle create_window(const WindowCreation& creation) = 0;
  virtual void show_window(WindowHandle window, int command) = 0;
  virtual void update_window(WindowHandle window) = 0;
  // Takes one message for any window without waiting (PeekMessage with PM_REMOVE).
  virtual bool peek_message(Message& message) = 0;
  virtual void translate_message(const Message& message) = 0;
  virtual std::intptr_t dispatch_message(const Message& message) = 0;
  virtual void post_quit_message(int exit_code) = 0;
  // The system's default handling; the close command destroys the window.
  virtual std::intptr_t default_window_procedure(WindowHandle window, std::uint32_t message,
                                                 std::uintptr_t wparam, std::intptr_t lparam) = 0;
  // Sends WM_DESTROY to the window's procedure during the call.
  virtual bool destroy_window(WindowHandle window) = 0;
  virtual int show_cursor(bool show) = 0;
};

}  // namespace platform

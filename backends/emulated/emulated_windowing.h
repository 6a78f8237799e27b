#pragma once
// The show's window without a window system: one window and a small queue of its events.
// The headless and web backends feed it from their clocks and pages, the SDL2 backend from
// the events of its real window.
#include <array>
#include <cstdint>

#include "platform/windowing.h"

namespace backends::emulated {

// What a backend's own system does for the window, and where it brings in its events.
class WindowSystem {
 public:
  // Makes and shows the system's own window. False when the system cannot: the show's
  // window is then refused.
  virtual bool make_window(const platform::WindowNames&) { return true; }
  virtual void window_closed() {}
  virtual void cursor_hidden() {}
  // Called before every take: the place to post the system's pending events.
  virtual void pump() {}

 protected:
  ~WindowSystem() = default;
};

class EmulatedWindowing final : public platform::Windowing {
 public:
  explicit EmulatedWindowing(WindowSystem* system = nullptr) : system_(system) {}

  // An event for the open window; key tells the system's keys apart (0 for none), repeat
  // says the key is held. False when the queue is full. A close is never refused: when it
  // finds no room it is taken next, ahead of the keys that filled the queue. A held key's
  // repeat joins that key's repeat still waiting at the end of the queue, as the system
  // counts repeats in one message, so a held key never fills the queue.
  bool post(platform::WindowEvent event, std::uint32_t key = 0, bool repeat = false);

  bool open_window(const platform::WindowNames& names) override;
  platform::WindowEvent next_event() override;
  void hide_cursor() override;
  bool close_window() override;

 private:
  friend struct TestAccess;

  struct Posted {
    platform::WindowEvent event;
    std::uint32_t key;
    bool repeat;
  };
  static constexpr std::size_t capacity = 64;

  WindowSystem* system_;
  bool open_ = false;
  platform::WindowNames names_{};
  bool cursor_hidden_ = false;
  std::array<Posted, capacity> queue_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  bool close_waiting_ = false;
};

}  // namespace backends::emulated

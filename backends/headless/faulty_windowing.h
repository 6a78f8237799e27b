#pragma once
// The window as the show sees it on the headless backend: every call recorded, and opening
// or closing refused where a test asks, before the call reaches the window behind.
#include "backends/headless/calls.h"
#include "platform/windowing.h"

namespace backends::headless {

class FaultyWindowing final : public platform::Windowing {
 public:
  FaultyWindowing(platform::Windowing& window, CallHooks& hooks) : window_(window), hooks_(hooks) {}

  bool open_window(const platform::WindowNames& names) override;
  // Recorded with the event taken.
  platform::WindowEvent next_event() override;
  void hide_cursor() override;
  bool close_window() override;

 private:
  platform::Windowing& window_;
  CallHooks& hooks_;
};

}  // namespace backends::headless

#pragma once
// The tests' one way into what the emulated backend's classes keep to themselves.
#include "backends/emulated/emulated_windowing.h"

namespace backends::emulated {

struct TestAccess {
  static bool window_open(const EmulatedWindowing& windowing) { return windowing.open_; }
  static const WindowNames& names(const EmulatedWindowing& windowing) { return windowing.names_; }
  static bool cursor_hidden(const EmulatedWindowing& windowing) { return windowing.cursor_hidden_; }
};

}  // namespace backends::emulated

#pragma once
// Family 1: the show's window and what its viewer does to it.
#include <cstdint>

namespace platform {

// What the viewer did, one at a time, as the show takes it.
enum class WindowEvent : std::uint8_t {
  none,    // nothing waiting
  escape,  // Escape pressed; a held key comes again as often as the system repeats it
  close,   // the viewer asked to close the window
  other,   // anything else the window took: the show still draws its frame for it
};

// What the show's window is called: its title, and the name of its kind (the class a
// system registers for it). The window covers the screen of display_mode.h.
struct WindowNames {
  const char* title = nullptr;
  const char* class_name = nullptr;
};

class Windowing {
 public:
  virtual ~Windowing() = default;
  // Creates the window and shows it; false when the system cannot.
  virtual bool open_window(const WindowNames& names) = 0;
  // The next event, without waiting.
  virtual WindowEvent next_event() = 0;
  virtual void hide_cursor() = 0;
  // Destroys the window; false when the system cannot.
  virtual bool close_window() = 0;
};

}  // namespace platform

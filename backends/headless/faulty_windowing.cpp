/*
 * Forwards window calls to the window behind; a refusal from the hooks short-circuits the && and
 * leaves that window untouched.
 */
#include "backends/headless/faulty_windowing.h"

namespace backends::headless {

bool FaultyWindowing::open_window(const platform::WindowNames& names) {
  return !hooks_.refuses(Call::open_window, 0) && window_.open_window(names);
}

platform::WindowEvent FaultyWindowing::next_event() {
  // Taken before the record, whose argument is the event itself.
  const platform::WindowEvent event = window_.next_event();
  hooks_.record(Call::next_event, static_cast<std::uint64_t>(event));
  return event;
}

void FaultyWindowing::hide_cursor() {
  hooks_.record(Call::hide_cursor, 0);
  window_.hide_cursor();
}

bool FaultyWindowing::close_window() {
  return !hooks_.refuses(Call::close_window, 0) && window_.close_window();
}

}  // namespace backends::headless

/*
 * Keeps the events of one window in a ring, filled by post and emptied from the front by
 * next_event. A close that finds the ring full is held in a flag beside it, which next_event looks
 * at first. The optional system is called to make the window, to bring in events before a take,
 * and to hear of the cursor and the closing.
 */
#include "backends/emulated/emulated_windowing.h"

namespace backends::emulated {

bool EmulatedWindowing::post(platform::WindowEvent event, std::uint32_t key, bool repeat) {
  if (!open_ || event == platform::WindowEvent::none) return false;
  // This comes before the test for a full queue, so a joined repeat succeeds even then. The first
  // press is not a repeat and stays an event of its own.
  if (repeat && size_ > 0) {
    // The newest entry is size_ - 1 places after the head, wrapped: with head_ 60 and size_ 10 it
    // is at index 5.
    const Posted& last = queue_[(head_ + size_ - 1) % capacity];
    if (last.repeat && last.event == event && last.key == key) return true;
  }
  if (size_ == capacity) {
    if (event != platform::WindowEvent::close) return false;
    close_waiting_ = true;
    return true;
  }
  queue_[(head_ + size_) % capacity] = Posted{event, key, repeat};
  ++size_;
  return true;
}

bool EmulatedWindowing::open_window(const platform::WindowNames& names) {
  if (open_ || names.class_name == nullptr) return false;
  // The system is asked before any state changes, so a refusal leaves the window closed and a
  // later attempt possible.
  if (system_ != nullptr && !system_->make_window(names)) return false;
  names_ = names;
  open_ = true;
  return true;
}

platform::WindowEvent EmulatedWindowing::next_event() {
  // Pumping first lets an event posted by the system be returned from this same call.
  if (system_ != nullptr) system_->pump();
  if (close_waiting_) {
    close_waiting_ = false;
    return platform::WindowEvent::close;
  }
  if (size_ == 0) return platform::WindowEvent::none;
  const platform::WindowEvent event = queue_[head_].event;
  head_ = (head_ + 1) % capacity;
  --size_;
  return event;
}

void EmulatedWindowing::hide_cursor() {
  cursor_hidden_ = true;
  if (system_ != nullptr) system_->cursor_hidden();
}

bool EmulatedWindowing::close_window() {
  if (!open_) return false;
  // Cleared before the system is told, so anything it posts while closing is refused. The head may
  // stay where it is, as entries are found relative to it.
  open_ = false;
  size_ = 0;  // events of a closed window are never taken
  close_waiting_ = false;
  if (system_ != nullptr) system_->window_closed();
  return true;
}

}  // namespace backends::emulated

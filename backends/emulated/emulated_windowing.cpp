/*
 * Keeps one window class, one window and a fixed ring of waiting messages in memory, and runs the
 * program's window procedure directly on the caller's stack. Messages enter through post, leave
 * through peek_message and reach the procedure through dispatch_message, while creation, closing
 * and destruction call the procedure without going through the ring. A class must be registered
 * before a window can be created. The optional events object is asked for input before each peek
 * and told of changes to the window and cursor.
 */
#include "backends/emulated/emulated_windowing.h"

#include <cstring>

namespace backends::emulated {

namespace {

// The low four bits of a WM_SYSCOMMAND wparam belong to the system, so they are masked off before
// comparing: 0xF063 still counts as 0xF060, the close command.
bool is_close(std::uint32_t message, std::uintptr_t wparam) {
  return message == wm_syscommand && (wparam & 0xFFF0) == sc_close;
}

bool is_repeat(std::uint32_t message, std::intptr_t lparam) {
  return message == wm_keydown && (lparam & key_previously_down) != 0;
}

}  // namespace

bool EmulatedWindowing::post(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (size_ > 0 && is_repeat(message, lparam)) {
    // The newest message sits just before the ring's free end: with head_ 60 and size_ 10 it is
    // slot 69 % 64 = 5. Older ones are not searched, so a repeat never jumps ahead of a different
    // message.
    Message& last = queue_[(head_ + size_ - 1) % capacity];
    const std::intptr_t count = last.lparam & key_repeat_count_mask;
    const std::intptr_t more = lparam & key_repeat_count_mask;
    // The count shares lparam with flag bits above it, so a sum beyond the mask would carry into
    // them; such a repeat is queued as a message of its own. A key's first press is not a repeat
    // and stays separate too.
    if (is_repeat(last.id, last.lparam) && last.wparam == wparam &&
        count + more <= key_repeat_count_mask) {
      last.lparam += more;
      return true;
    }
  }
  if (size_ == capacity) {
    // The close command is kept as a flag outside the ring, so several that arrive while it is
    // full collapse into one.
    if (!is_close(message, wparam)) return false;
    close_waiting_ = true;
    return true;
  }
  queue_[(head_ + size_) % capacity] = Message{window_, message, wparam, lparam};
  ++size_;
  return true;
}

bool EmulatedWindowing::register_class(const WindowClass& window_class) {
  hooks_.record(Call::register_class, window_class.style);
  if (hooks_.fails(Call::register_class) || registered_ || window_class.class_name == nullptr ||
      window_class.procedure == nullptr)
    return false;
  class_ = window_class;
  registered_ = true;
  return true;
}

WindowHandle EmulatedWindowing::create_window(const WindowCreation& creation) {
  hooks_.record(Call::create_window, creation.style);
  if (hooks_.fails(Call::create_window) || !registered_ || creation.class_name == nullptr ||
      std::strcmp(creation.class_name, class_.class_name) != 0 || window_ != WindowHandle::none)
    return WindowHandle::none;
  if (events_ != nullptr && !events_->make_window(creation)) return WindowHandle::none;
  creation_ = creation;
  // Set before WM_CREATE is sent, so that calls the procedure makes with its new handle are
  // accepted. Numbers are not reused, so an old handle does not match a later window.
  window_ = static_cast<WindowHandle>(next_window_++);
  // As on the original system, -1 from WM_CREATE refuses the window.
  if (class_.procedure->window_procedure(window_, wm_create, 0, 0) == -1) {
    const WindowHandle refused = window_;
    class_.procedure->window_procedure(refused, wm_destroy, 0, 0);
    window_ = WindowHandle::none;
    if (events_ != nullptr) events_->window_destroyed();
    return WindowHandle::none;
  }
  return window_;
}

void EmulatedWindowing::show_window(WindowHandle window, int command) {
  hooks_.record(Call::show_window, static_cast<std::uint64_t>(command));
  if (window != window_ || window_ == WindowHandle::none) return;
  visible_ = true;
  if (events_ != nullptr) events_->window_shown();
}

void EmulatedWindowing::update_window(WindowHandle) { hooks_.record(Call::update_window, 0); }

bool EmulatedWindowing::peek_message(Message& message) {
  if (events_ != nullptr) events_->pump();
  // The order of these branches is the delivery priority. A peek that finds nothing is not
  // recorded.
  if (close_waiting_) {
    close_waiting_ = false;
    message = Message{window_, wm_syscommand, sc_close, 0};
  } else if (size_ > 0) {
    message = queue_[head_];
    head_ = (head_ + 1) % capacity;
    --size_;
  } else if (quit_posted_) {
    // The quit message comes once everything else has been taken.
    quit_posted_ = false;
    message = Message{WindowHandle::none, wm_quit, static_cast<std::uintptr_t>(quit_code_), 0};
  } else {
    return false;
  }
  hooks_.record(Call::peek_message, message.id);
  return true;
}

void EmulatedWindowing::translate_message(const Message&) { hooks_.record(Call::translate_message, 0); }

std::intptr_t EmulatedWindowing::dispatch_message(const Message& message) {
  hooks_.record(Call::dispatch_message, message.id);
  // Drops the quit message, which has no window, and messages whose window has since been
  // destroyed.
  if (message.window == WindowHandle::none || message.window != window_) return 0;
  return class_.procedure->window_procedure(message.window, message.id, message.wparam,
                                            message.lparam);
}

void EmulatedWindowing::post_quit_message(int exit_code) {
  hooks_.record(Call::post_quit_message, static_cast<std::uint64_t>(exit_code));
  quit_posted_ = true;
  quit_code_ = exit_code;
}

std::intptr_t EmulatedWindowing::default_window_procedure(WindowHandle window, std::uint32_t message,
                                                        std::uintptr_t wparam, std::intptr_t) {
  hooks_.record(Call::default_window_procedure, message);
  if (window != window_ || window_ == WindowHandle::none) return 0;
  if (message == wm_syscommand && (wparam & 0xFFF0) == sc_close) {
    // The close command becomes WM_CLOSE, whose default handling destroys the window.
    return class_.procedure->window_procedure(window, wm_close, 0, 0);
  }
  if (message == wm_close) destroy_window(window);
  return 0;
}

bool EmulatedWindowing::destroy_window(WindowHandle window) {
  hooks_.record(Call::destroy_window, 0);
  if (hooks_.fails(Call::destroy_window) || window != window_ || window_ == WindowHandle::none)
    return false;
  // The handle stays valid until the procedure has handled WM_DESTROY. A quit posted from there
  // survives the clearing below, since only the ring and the waiting close are emptied.
  class_.procedure->window_procedure(window, wm_destroy, 0, 0);
  window_ = WindowHandle::none;
  visible_ = false;
  size_ = 0;  // messages of a destroyed window are never delivered
  close_waiting_ = false;
  if (events_ != nullptr) events_->window_destroyed();
  return true;
}

int EmulatedWindowing::show_cursor(bool show) {
  hooks_.record(Call::show_cursor, show ? 1 : 0);
  // A counter, not a switch: from 0, two hides give -2 and one show then gives -1, still hidden.
  cursor_count_ += show ? 1 : -1;
  if (events_ != nullptr) events_->cursor_shown(cursor_count_ >= 0);
  return cursor_count_;
}

}  // namespace backends::emulated

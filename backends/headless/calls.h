#pragma once
// Every platform operation by name, so that the fault decorators (faulty_*.h), put around a
// family's implementation by the headless backend or by a test, can record the calls the
// show makes and make any of them fail.
#include <cstdint>

namespace backends {

enum class Call : std::uint8_t {
  // the window
  open_window, next_event, hide_cursor, close_window,
  // the screen
  open_display, close_display, release_objects, lock_frame_buffer, unlock_frame_buffer,
  fill_frame, attach_palette, begin_text, draw_text, end_text, present_frame,
  // the sound device
  sound_device_present, sound_takes_show_format, sound_open, sound_queue, sound_reset,
  sound_close,
  // system services
  find_resource, module_file_path, create_temporary_file, replace_file, open_file, write_file,
  read_file, seek_file, close_file, delete_file, time_of_day,
  count_
};

const char* call_name(Call call);

class CallHooks {
 public:
  // Asked before the operation acts; true makes it fail as the real call would.
  virtual bool fails(Call call) = 0;
  // Told of every call, with one argument worth seeing (a size, a flag word, a number).
  virtual void record(Call call, std::uint64_t argument) = 0;
  // What every decorator asks before it forwards: the call recorded, then whether it fails.
  bool refuses(Call call, std::uint64_t argument) {
    record(call, argument);
    return fails(call);
  }

 protected:
  ~CallHooks() = default;
};

}  // namespace backends

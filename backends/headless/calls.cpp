/*
 * Uses a call's enum value as the index into a table of names, so the table has to follow the
 * order of Call.
 */
#include "backends/headless/calls.h"

namespace backends {

const char* call_name(Call call) {
  // A new call needs its name at the same place here as in the enum: sound_open has value 17 and
  // so takes the eighteenth entry. The assertion below compares only the counts, not the order.
  static constexpr const char* names[] = {
      "open_window", "next_event", "hide_cursor", "close_window",
      "open_display", "close_display", "release_objects",
      "lock_frame_buffer", "unlock_frame_buffer", "fill_frame", "attach_palette", "begin_text",
      "draw_text", "end_text", "present_frame", "sound_device_present", "sound_takes_show_format",
      "sound_open", "sound_queue", "sound_reset",
      "sound_close", "find_resource", "module_file_path", "create_temporary_file", "replace_file",
      "open_file", "write_file", "read_file", "seek_file", "close_file", "delete_file",
      "time_of_day"};
  static_assert(sizeof(names) / sizeof(names[0]) == static_cast<int>(Call::count_));
  return names[static_cast<int>(call)];
}

}  // namespace backends

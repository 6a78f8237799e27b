#include "shell/show.h"

#include "music/loadermod.h"
#include "platform/display_mode.h"
#include "platform/system_services.h"

namespace shell {

using namespace platform;

Show::Show(const Platform& host) : platform_(host) {}

Show::~Show() { stop_audio_for_exit(); }

int Show::run() {
  if (!start()) return exit_code_;
  while (pass()) {
  }
  return finish();
}

bool Show::start() {
  try {
    write_module_file();
    if (!open_audio()) return false;
    setup_window();
    random_.seed(platform_.system.time_of_day());
    platform_.windowing.hide_cursor();
    // A module the loader refuses is not reported: the show runs on in silence.
    music::load_module(song_, platform_.system, platform_.system.module_file_path());
    sequencer_.go_to_position(1);
    sequencer_.start_playback(1);
    return true;
  } catch (...) {
    end_after_failed_start();
    throw;
  }
}

void Show::end_after_failed_start() {
  // Nothing of the show may outlive the report: the sound stops, the display objects go in
  // their order and the window is closed last. That is not the show's end: it asks no quit.
  shutdown();
  display_.release_objects();
  if (window_open_) platform_.windowing.close_window();
  window_open_ = false;
}

void Show::write_module_file() {
  std::span<const std::uint8_t> bytes;
  if (!platform_.system.find_resource(module_resource_type, module_resource_name, bytes))
    throw StartupError(std::string("Resource ") + module_resource_name + " not found");
  module_path_ = platform_.system.module_file_path();
  // Written under a new name of its own, then renamed over the module file: whatever stood
  // at that name is replaced, never followed or written through, and a failed write leaves
  // nothing behind.
  std::string temporary;
  File file = File::none;
  if (!platform_.system.create_temporary_file(module_path_, temporary, file))
    throw StartupError("Cannot create file " + module_path_);
  const std::size_t written = platform_.system.write_file(file, bytes.data(), bytes.size());
  platform_.system.close_file(file);
  if (written != bytes.size() || !platform_.system.replace_file(temporary, module_path_)) {
    platform_.system.delete_file(temporary);
    throw StartupError("Cannot create file " + module_path_);
  }
}

bool Show::open_audio() {
  // Without sound there is no show: end at once, silently, leaving the module file.
  if (!audio_.audio_device_present() || audio_.open_audio() != music::OpenResult::opened) {
    exit_code_ = 0;
    return false;
  }
  scene1_.build_tunnel_map();
  return true;
}

void Show::setup_window() {
  if (!platform_.windowing.open_window(WindowNames{window_title, window_class_name}))
    throw StartupError("Cannot create the window");
  window_open_ = true;
  scenes_.start();
}

bool Show::pass() {
  const WindowEvent event = platform_.windowing.next_event();
  if (event != WindowEvent::none) {
    // An event lands between two frames.
    scenes_.render_frame();
    on_event(event);
  } else if (quit_asked_) {
    return false;
  }
  scenes_.render_frame();
  return true;
}

void Show::on_event(WindowEvent event) {
  switch (event) {
    case WindowEvent::escape:
      scenes_.on_escape();
      break;
    case WindowEvent::close:
      end_with_window_closed();
      break;
    case WindowEvent::none:
    case WindowEvent::other:
      break;
  }
}

int Show::finish() {
  stop_audio_for_exit();
  display_.release_objects();
  return exit_code_;
}

void Show::stop_audio_for_exit() {
  // No audio notification may run while the process tears down, whichever way it ends;
  // stopping first keeps the returned buffers from being queued again.
  audio_.stop_audio();
  audio_.close_audio();
}

void Show::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  sequencer_.stop_playback();
  stop_audio_for_exit();
  display_.close_display();
}

void Show::end_with_window_closed() {
  if (window_closed_) return;
  window_closed_ = true;
  shutdown();
  // A window that cannot be closed ends the show all the same, or the loop would poll on
  // for ever with nothing to draw.
  if (window_open_) platform_.windowing.close_window();
  window_open_ = false;
  platform_.system.delete_file(module_path_);
  quit();
}

std::uint8_t Show::scene_number() const {
  switch (scenes_.scene()) {
    case Scene::tunnel_and_balls:
      return 1;
    case Scene::metaballs:
      return 2;
    case Scene::dot_pictures:
      return 3;
    case Scene::over:
      return 4;
  }
  return 4;
}

}  // namespace shell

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
    if (!setup_window()) {
      if (ending_at_creation_) return false;
      throw StartupError("Cannot create the window");
    }
    random_.seed(platform_.system.time_of_day());
    platform_.windowing.show_cursor(false);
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
  // their order and the window is destroyed first. Its destruction is not the show's end, so
  // it posts no quit, which would close the report at once.
  start_failed_ = true;
  shutdown();
  display_.release_objects();
  if (window_ != WindowHandle::none) platform_.windowing.destroy_window(window_);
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

bool Show::setup_window() {
  WindowClass window_class;
  window_class.style = cs_hredraw | cs_vredraw;
  window_class.procedure = this;
  window_class.icon_name = "MainIcon";
  window_class.arrow_cursor = true;
  window_class.background_brush = 4;
  window_class.class_name = window_class_name;
  if (!platform_.windowing.register_class(window_class)) return false;

  WindowCreation creation;
  creation.class_name = window_class_name;
  creation.title = window_title;
  creation.style = ws_popup;
  creation.width = screen_width;
  creation.height = screen_height;
  window_ = platform_.windowing.create_window(creation);
  if (window_ == WindowHandle::none) return false;

  platform_.windowing.show_window(window_, sw_show);
  platform_.windowing.update_window(window_);
  scenes_.start();
  return true;
}

bool Show::pass() {
  Message message;
  if (platform_.windowing.peek_message(message)) {
    if (message.id == wm_quit) {
      exit_code_ = static_cast<int>(message.wparam);
      return false;
    }
    // A message lands between two frames.
    scenes_.render_frame();
    platform_.windowing.translate_message(message);
    platform_.windowing.dispatch_message(message);
  }
  scenes_.render_frame();
  return true;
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

void Show::on_display_failure() {
  shutdown();
  // A window that cannot be destroyed never sees its destruction message: end as it would,
  // or the loop polls on forever with nothing to draw.
  if (!platform_.windowing.destroy_window(window_)) on_destroy();
}

std::intptr_t Show::window_procedure(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wparam, std::intptr_t lparam) {
  switch (message) {
    case wm_create:
      return on_create();
    case wm_destroy:
      on_destroy();
      return 0;
    case wm_keydown:
      on_key_down(wparam & 0xFFFF);
      return 0;
    default:
      return platform_.windowing.default_window_procedure(window, message, wparam, lparam);
  }
}

std::intptr_t Show::on_create() {
  // Without sound there is no show: end at once, silently, leaving the module file.
  if (!audio_.audio_device_present() || audio_.open_audio() != music::OpenResult::opened) {
    ending_at_creation_ = true;
    exit_code_ = 0;
    return -1;
  }
  scene1_.build_tunnel_map();
  return 0;
}

void Show::on_destroy() {
  if (ending_at_creation_ || start_failed_) return;
  window_destroyed_ = true;
  shutdown();
  platform_.system.delete_file(module_path_);
  platform_.windowing.post_quit_message(0);
}

void Show::on_key_down(std::uintptr_t key) {
  if (key == vk_escape) scenes_.on_escape();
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

#pragma once
// The program's frame: start-up, the window procedure, the polling message loop and the
// order in which everything is stopped and released at the end.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "display/colour_tables.h"
#include "display/display.h"
#include "effects/random.h"
#include "effects/scene1.h"
#include "effects/scene2.h"
#include "effects/scene3.h"
#include "music/audio_output.h"
#include "music/mixer.h"
#include "music/song.h"
#include "music/updater.h"
#include "platform/platform.h"
#include "shell/scene_sequencer.h"

namespace shell {

inline constexpr const char* window_class_name = "ZYM - Q9R Party 2002";
inline constexpr const char* window_title = "Desktop Window";

// A start-up failure that ends the program with its report.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Show final : public platform::WindowProcedure, public ShowControl {
 public:
  explicit Show(const platform::Platform& platform);
  ~Show();
  Show(const Show&) = delete;
  Show& operator=(const Show&) = delete;

  // Start-up up to the message loop. False when the program ends at once (no audio
  // output); exit_code() then says with which code. Throws StartupError or
  // music::ReadError with the report to show, once the sound, the display objects and the
  // window are gone.
  bool start();
  // One pass of the message loop; false once the quit message has been taken.
  bool pass();
  // The end of the program after the loop: returns the exit code.
  int finish();
  // All of it.
  int run();

  int exit_code() const { return exit_code_; }
  // True once the window was destroyed while the show ran (closed, or by a failing display):
  // the end of the program, where the show's own end leaves the window standing.
  bool window_destroyed() const { return window_destroyed_; }
  // The scene shown, counted from 1 for those who watch the show from outside (the web
  // page): 1 to 3, 4 once it is over.
  std::uint8_t scene_number() const;

  // ShowControl
  void shutdown() override;
  bool has_shut_down() const override { return shut_down_; }

  std::intptr_t window_procedure(platform::WindowHandle window, std::uint32_t message,
                                 std::uintptr_t wparam, std::intptr_t lparam) override;
  void on_display_failure() override;

 private:
  friend struct TestAccess;

  void write_module_file();
  bool setup_window();
  std::intptr_t on_create();
  void on_destroy();
  void on_key_down(std::uintptr_t key);
  void stop_audio_for_exit();
  void end_after_failed_start();

  platform::Platform platform_;
  music::Song song_;
  music::Mixer mixer_{song_};
  music::Updater sequencer_{song_, mixer_};
  music::AudioOutput audio_{platform_.sound, mixer_, sequencer_};
  display::ColourTables colours_;
  display::Display display_{platform_.screen, colours_};
  effects::Random random_;
  effects::Scene1 scene1_;
  effects::Scene2 scene2_;
  effects::Scene3 scene3_;
  SceneSequencer scenes_{Stage{display_, platform_.windowing, scene1_, scene2_,
                               scene3_, random_, sequencer_, *this}};

  platform::WindowHandle window_ = platform::WindowHandle::none;
  std::string module_path_;
  bool shut_down_ = false;
  bool ending_at_creation_ = false;
  bool start_failed_ = false;
  bool window_destroyed_ = false;
  int exit_code_ = 0;
};

}  // namespace shell

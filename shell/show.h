#pragma once
// The program's frame: start-up, the polling loop that takes the window's events, and the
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

class Show final : public ShowControl {
 public:
  explicit Show(const platform::Platform& platform);
  ~Show();
  Show(const Show&) = delete;
  Show& operator=(const Show&) = delete;

  // Start-up up to the loop. False when the program ends at once (no audio output, the
  // window never opened); exit_code() then says with which code. Throws StartupError or
  // music::ReadError with the report to show, once the sound, the display objects and the
  // window are gone.
  bool start();
  // One pass of the loop: a frame, and one more before an event taken; false once the show
  // has asked to quit and no event is waiting.
  bool pass();
  // The end of the program after the loop: returns the exit code.
  int finish();
  // All of it.
  int run();

  int exit_code() const { return exit_code_; }
  // True once the window was closed while the show ran (by its viewer, or by a failing
  // display): the end of the program, where the show's own end leaves the window standing.
  bool window_destroyed() const { return window_closed_; }
  // The scene shown, counted from 1 for those who watch the show from outside (the web
  // page): 1 to 3, 4 once it is over.
  std::uint8_t scene_number() const;

  // ShowControl
  void shutdown() override;
  bool has_shut_down() const override { return shut_down_; }
  void quit() override { quit_asked_ = true; }
  void on_display_failure() override { end_with_window_closed(); }

 private:
  friend struct TestAccess;

  void write_module_file();
  // Sound first: without it there is no show, and the window is never opened.
  bool open_audio();
  void setup_window();
  void on_event(platform::WindowEvent event);
  // Closed by its viewer or by a failing display: the program ends.
  void end_with_window_closed();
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
  SceneSequencer scenes_{Stage{display_, scene1_, scene2_, scene3_, random_, sequencer_, *this}};

  std::string module_path_;
  bool shut_down_ = false;
  bool window_open_ = false;
  bool window_closed_ = false;
  bool quit_asked_ = false;
  int exit_code_ = 0;
};

}  // namespace shell

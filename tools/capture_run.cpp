#include "tools/capture_run.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "music/loadermod.h"
#include "backends/headless/headless.h"
#include "backends/emulated/emulated_files.h"
#include "shell/show.h"
#include "tools/capture_files.h"
#include "tools/capture_interrupt.h"
#include "tools/capture_tables.h"
#include "tools/capture_video.h"

namespace capture {

namespace {

// All three scenes, when nothing cuts them short.
constexpr std::uint64_t whole_show_frames = 5139;

class Progress {
 public:
  explicit Progress(std::uint64_t total) : total_(total), shown_(isatty(2) != 0) {}
  ~Progress() {
    if (shown_ && drawn_) std::fputc('\n', stderr);
  }
  void update(std::uint64_t frame) {
    if (!shown_ || (frame % 35 != 0 && frame != total_)) return;
    const std::uint64_t total = frame > total_ ? frame : total_;
    const int width = 40;
    const auto filled = static_cast<int>(frame * width / total);
    std::fprintf(stderr, "\r[%.*s%*s] frame %llu/%llu", filled,
                 "########################################", width - filled, "",
                 static_cast<unsigned long long>(frame), static_cast<unsigned long long>(total));
    drawn_ = true;
  }

 private:
  std::uint64_t total_;
  bool shown_;
  bool drawn_ = false;
};

// The show plays silence for a module its loader refuses; a module asked for by name that
// would give nothing but silence is an error to report, not a capture to make. Throws
// music::ReadError for a truncated one, as the show's own load would.
bool loader_takes(const std::vector<std::uint8_t>& module) {
  backends::emulated::EmulatedFiles files;
  files.put(platform::module_file_name, module);
  const auto song = std::make_unique<music::Song>();
  return music::load_module(*song, files, platform::module_file_name) == music::LoadStatus::loaded;
}

std::string frame_name(const std::string& dir, std::uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
  return dir + name;
}

}  // namespace

int run_capture(const Options& options, std::ostream& err) {
  std::string error;
  if (!options.dump_tables.empty()) {
    if (!dump_tables(options.dump_tables, error)) {
      err << "intro-capture: " << error << "\n";
      return 1;
    }
    return 0;
  }

  // Everything that can be found wrong is found before the show runs.
  std::vector<std::uint8_t> module;
  if (!options.module.empty()) {
    if (!read_regular_file(options.module, music::max_module_bytes, module, error)) {
      err << "intro-capture: " << error << "\n";
      return 1;
    }
    if (module.empty()) {
      err << "intro-capture: " << options.module << " is empty\n";
      return 1;
    }
    try {
      if (!loader_takes(module)) {
        err << "intro-capture: " << options.module
            << ": not a module the player reads (no \"M.K.\" or \"8CHN\" signature at byte 1080)\n";
        return 1;
      }
    } catch (const music::ReadError& e) {
      err << "intro-capture: " << options.module << ": " << e.what() << "\n";
      return 1;
    }
  }
  if ((!options.wav.empty() && !check_output_file(options.wav, error)) ||
      (!options.video.empty() && !check_output_file(options.video, error)) ||
      (!options.png_dir.empty() && !make_directory(options.png_dir, error))) {
    err << "intro-capture: " << error << "\n";
    return 1;
  }

  backends::headless::Options backend;
  backend.refresh_hz = options.refresh;
  backend.time_of_day = options.seed;
  backend.module = module;
  backends::headless::Headless headless(backend);
  for (std::uint64_t frame : options.escape_at)
    headless.post_at_frame(frame, platform::wm_keydown, platform::vk_escape);
  if (options.close_at != 0)
    headless.post_at_frame(options.close_at, platform::wm_syscommand, platform::sc_close);

  VideoWriter video;
  if (!options.video.empty() && !video.start(options.video, options.refresh, error)) {
    err << "intro-capture: " << error << "\n";
    return 1;
  }

  // A pass may present two frames; nothing past the limit is written.
  const std::uint64_t limit = options.frames;
  std::size_t sound_at_limit = 0;
  bool failed = false;
  std::vector<std::uint8_t> scratch;
  Progress progress(limit != 0 ? limit : whole_show_frames);
  headless.on_frame([&](const backends::emulated::FrameView& frame, std::uint64_t number) {
    if (failed || (limit != 0 && number > limit)) return;
    sound_at_limit = headless.wave().played().size();
    if (!options.png_dir.empty() && (number - 1) % options.every == 0 &&
        !write_png(frame_name(options.png_dir, number), frame, scratch, error))
      failed = true;
    if (!failed && !options.video.empty() && !video.add_frame(frame, error)) failed = true;
    progress.update(number);
  });

  int status = 0;
  try {
    auto show = std::make_unique<shell::Show>(headless.platform());
    if (show->start()) {
      while (!failed && !interrupted() && show->pass()) {
        if (limit != 0 && headless.frames_presented() >= limit) break;
      }
      status = show->finish();
    } else {
      status = show->exit_code();
    }
  } catch (const music::ReadError& e) {
    err << "intro-capture: " << (options.module.empty() ? "the built-in tune" : options.module)
        << ": " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "intro-capture: " << e.what() << "\n";
    return 1;
  }
  if (failed || interrupted()) {
    err << "intro-capture: " << (failed ? error : "interrupted") << "\n";
    return 1;
  }
  if (limit == 0) sound_at_limit = headless.wave().played().size();
  const std::span<const std::uint8_t> sound(headless.wave().played().data(), sound_at_limit);
  if (!options.wav.empty() && !write_wav(options.wav, sound, backends::headless::sample_rate, error)) {
    err << "intro-capture: " << error << "\n";
    return 1;
  }
  if (!options.video.empty() && !video.finish(sound, backends::headless::sample_rate, error)) {
    err << "intro-capture: " << error << "\n";
    return 1;
  }
  return status;
}

}  // namespace capture

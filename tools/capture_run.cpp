#include "tools/capture_run.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "backends/headless/headless.h"
#include "music/loadermod.h"
#include "shell/show.h"
#include "tools/capture_files.h"
#include "tools/capture_interrupt.h"
#include "tools/capture_tables.h"
#include "tools/capture_video.h"

namespace capture {

namespace {

using backends::memory::FrameView;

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
  const auto song = std::make_unique<music::Song>();
  return music::load_module(*song, module) == music::LoadStatus::loaded;
}

std::string frame_name(const std::string& dir, std::uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
  return dir + name;
}

// The module asked for, read and checked; none for the built-in tune.
bool read_module(const std::string& path, std::vector<std::uint8_t>& module, std::string& error) {
  if (path.empty()) return true;
  if (!read_regular_file(path, music::max_module_bytes, module, error)) return false;
  if (module.empty()) {
    error = path + " is empty";
    return false;
  }
  try {
    if (loader_takes(module)) return true;
    error = path +
            ": not a module the player reads (no \"M.K.\" or \"8CHN\" signature at byte 1080)";
  } catch (const music::ReadError& e) {
    error = path + ": " + e.what();
  }
  return false;
}

// Whether --png-dir may write a frame of this name (within the frame limit, when there is
// one; without, at any number, as an escape or a close changes how long the show runs).
bool frame_written(const Options& options, const std::string& name) {
  std::uint64_t number = 0;
  if (options.png_dir.empty() || !name.starts_with("frame-") || !name.ends_with(".png") ||
      !command_line::read_number(std::string_view(name).substr(6, name.size() - 10), number, 1))
    return false;
  return frame_name("", number) == "/" + name && (number - 1) % options.every == 0 &&
         (options.frames == 0 || number <= options.frames);
}

// Whether --png-dir would write a frame named path.
bool frame_would_overwrite(const Options& options, const std::string& path) {
  const std::filesystem::path file(path);
  const std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
  return frame_written(options, file.filename().string()) && same_path(folder, options.png_dir);
}

// Whether every frame the run may write can replace what stands at its name, checked as the
// other outputs are: the names free are sure to be, the folder taking files.
bool check_frames(const Options& options, std::string& error) {
  std::error_code code;
  for (std::filesystem::directory_iterator entry(options.png_dir, code), end; !code && entry != end;
       entry.increment(code)) {
    const std::string name = entry->path().filename().string();
    if (frame_written(options, name) && !check_output_file(entry->path().string(), error))
      return false;
  }
  if (code) {
    error = "cannot read directory " + options.png_dir + ": " + code.message();
    return false;
  }
  return check_output_file(frame_name(options.png_dir, 1), error);
}

// An output that another would replace, or that is the module played, found before
// anything is written.
bool clashes(const Options& options, const char* option, const std::string& path, std::string& error) {
  if (path.empty()) return false;
  if (option == std::string_view("--wav") && !options.video.empty() && same_path(path, options.video)) {
    error = "--wav and --video name the same file: " + path;
  } else if (!options.module.empty() && same_path(path, options.module)) {
    error = std::string(option) + " " + path + " is the module that --module plays";
  } else if (!options.png_dir.empty() && within(options.png_dir, path)) {
    error = std::string(option) + " " + path + " is where --png-dir's folder " + options.png_dir +
            " goes";
  } else if (frame_would_overwrite(options, path)) {
    error = std::string(option) + " " + path + " is the name of a frame that --png-dir writes";
  } else {
    return false;
  }
  return true;
}

// The folder a file goes into, made when missing.
bool make_folder_of(const std::string& path, std::string& error) {
  const std::filesystem::path file(path);
  return path.empty() || !file.has_filename() || !file.has_parent_path() ||
         make_directory(file.parent_path().string(), error);
}

// Checks the output files and makes their folders, so that the run does not fail at its
// end for want of them, nor one output replace another or the module.
bool prepare_outputs(const Options& options, std::string& error) {
  if (frame_would_overwrite(options, options.module)) {
    error = "--module " + options.module + " is the name of a frame that --png-dir writes";
    return false;
  }
  return !clashes(options, "--wav", options.wav, error) &&
         !clashes(options, "--video", options.video, error) &&
         (options.png_dir.empty() ||
          (make_directory(options.png_dir, error) && check_frames(options, error))) &&
         make_folder_of(options.wav, error) && make_folder_of(options.video, error) &&
         (options.wav.empty() || check_output_file(options.wav, error)) &&
         (options.video.empty() || check_output_file(options.video, error));
}

// Told of every presented frame: writes those asked for as PNG files and into the video, up
// to the frame limit (a pass may present two frames; nothing past the limit is written),
// and notes how much sound had played by the last of them. Nothing more is written after a
// frame that could not be.
class FrameWriter {
 public:
  FrameWriter(const Options& options, VideoWriter& video, PendingOutputs& outputs)
      : options_(options), video_(video), outputs_(outputs),
        progress_(options.frames != 0 ? options.frames : whole_show_frames) {}

  void take(const FrameView& frame, std::uint64_t number, std::size_t played) {
    if (failed_ || (options_.frames != 0 && number > options_.frames)) return;
    sound_bytes_ = played;
    failed_ = !write(frame, number);
    progress_.update(number);
  }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  // The sound played by the last frame written.
  std::size_t sound_bytes() const { return sound_bytes_; }
  std::uint64_t pngs_written() const { return pngs_; }

 private:
  bool write(const FrameView& frame, std::uint64_t number) {
    const bool png = !options_.png_dir.empty() && (number - 1) % options_.every == 0;
    if (png && !write_png(frame_name(options_.png_dir, number), frame, scratch_, outputs_, error_))
      return false;
    pngs_ += png ? 1 : 0;
    return options_.video.empty() || video_.add_frame(frame, error_);
  }

  const Options& options_;
  VideoWriter& video_;
  PendingOutputs& outputs_;
  Progress progress_;
  std::vector<std::uint8_t> scratch_;
  std::string error_;
  bool failed_ = false;
  std::size_t sound_bytes_ = 0;
  std::uint64_t pngs_ = 0;
};

// Runs the show until it ends, reaches the frame limit, fails to write a frame or is
// interrupted; status is the show's own.
bool run_show(const Options& options, backends::headless::Headless& headless,
              const FrameWriter& frames, int& status, std::string& error) {
  try {
    auto show = std::make_unique<shell::Show>(headless.platform());
    if (show->start()) {
      while (!frames.failed() && !interrupted() && show->pass()) {
        if (options.frames != 0 && headless.frames_presented() >= options.frames) break;
      }
      status = show->finish();
    } else {
      status = show->exit_code();
    }
  } catch (const music::ReadError& e) {
    error = (options.module.empty() ? "the built-in tune" : options.module) + ": " + e.what();
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (frames.failed()) {
    error = frames.error();
    return false;
  }
  if (interrupted()) {
    error = "interrupted";
    return false;
  }
  return true;
}

bool write_sound(const Options& options, std::span<const std::uint8_t> sound, VideoWriter& video,
                 PendingOutputs& outputs, std::string& error) {
  using backends::headless::sample_rate;
  return (options.wav.empty() || write_wav(options.wav, sound, sample_rate, outputs, error)) &&
         (options.video.empty() || video.finish(sound, sample_rate, outputs, error));
}

// A capture of the show, step by step: everything that can be found wrong is found before
// the show runs, and the sound is written after it; then every output takes its name, all
// together. False at the first step that fails, every older file then kept as it was; pngs
// is the number of frames written as PNG files.
bool capture(const Options& options, int& status, std::uint64_t& pngs, std::string& error) {
  std::vector<std::uint8_t> module;
  if (!read_module(options.module, module, error) || !prepare_outputs(options, error)) return false;

  PendingOutputs outputs;
  VideoWriter video;
  FrameWriter frames(options, video, outputs);  // before the backend, which calls it until its end
  backends::headless::Options backend;
  backend.refresh_hz = options.refresh;
  backend.time_of_day = options.seed;
  backend.module = module;
  backends::headless::Headless headless(backend);
  for (std::uint64_t frame : options.escape_at)
    headless.post_at_frame(frame, platform::WindowEvent::escape);
  if (options.close_at != 0) headless.post_at_frame(options.close_at, platform::WindowEvent::close);
  headless.on_frame([&](const FrameView& frame, std::uint64_t number) {
    frames.take(frame, number, headless.sound().played().size());
  });

  if ((!options.video.empty() && !video.start(options.video, options.refresh, error)) ||
      !run_show(options, headless, frames, status, error))
    return false;
  const std::vector<std::uint8_t>& played = headless.sound().played();
  const std::size_t sound_bytes = options.frames != 0 ? frames.sound_bytes() : played.size();
  pngs = frames.pngs_written();
  if (!write_sound(options, {played.data(), sound_bytes}, video, outputs, error)) return false;
  if (interrupted()) {
    error = "interrupted";
    return false;
  }
  return outputs.put_in_place(error);
}

// What a run wrote, in a line: "wrote 3 frames to f, the sound to s.wav and the video to
// v.mp4", or that it wrote nothing and what would.
std::string written(const Options& options, std::uint64_t pngs) {
  std::vector<std::string> parts;
  if (!options.png_dir.empty())
    parts.push_back(std::to_string(pngs) + (pngs == 1 ? " frame to " : " frames to ") + options.png_dir);
  if (!options.wav.empty()) parts.push_back("the sound to " + options.wav);
  if (!options.video.empty()) parts.push_back("the video to " + options.video);
  if (parts.empty()) return "wrote nothing; --png-dir, --wav, --video or --dump-tables would write";
  std::string line = "wrote " + parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i)
    line += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return line;
}

}  // namespace

int run_capture(const Options& options, std::ostream& err) {
  std::string error;
  int status = 0;
  std::uint64_t pngs = 0;
  if (!options.dump_tables.empty() ? dump_tables(options.dump_tables, error)
                                   : capture(options, status, pngs, error)) {
    err << "intro-capture: "
        << (!options.dump_tables.empty() ? "wrote the tables to " + options.dump_tables
                                         : written(options, pngs))
        << "\n";
    return status;
  }
  err << "intro-capture: " << error << "\n";
  return 1;
}

}  // namespace capture

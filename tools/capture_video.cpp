#include "tools/capture_video.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "backends/widening/widening.h"
#include "platform/display_mode.h"
#include "tools/capture_files.h"
#include "tools/capture_interrupt.h"

extern char** environ;

namespace capture {

namespace {

// The 320x200 picture was shown at 4:3. As the window widens it (backends/widening): by
// whole factors, nearest neighbour, to at least the final size, then the remaining step
// down smoothed, so that pixels stay sharp and rows even. The colours are converted first,
// on the small picture: both steps are linear, so widening the converted picture gives the
// same one but for rounding, at less than half the cost.
constexpr int video_width = 1280;
constexpr int video_height = 960;
std::string scaling() {
  const backends::widening::Area area =
      backends::widening::four_by_three_area(video_width, video_height);
  const backends::widening::Factors factors = backends::widening::widening_factors(area, 0, 0);
  return "scale=out_color_matrix=bt709,format=yuv444p,scale=iw*" + std::to_string(factors.x) +
         ":ih*" + std::to_string(factors.y) + ":flags=neighbor,scale=" +
         std::to_string(area.width) + ":" + std::to_string(area.height) + ":flags=bilinear";
}

// Runs a command without a shell, so that no file name can change what it does; stdin_fd
// becomes its standard input, and its standard error goes to log: what it says there is
// shown only when it fails on its own, not when this program stops it. The child gets the
// default action for SIGPIPE, which this program ignores.
bool spawn(const std::vector<std::string>& arguments, int stdin_fd, const std::string& log,
           int& pid, std::string& error) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    pid = -1;
    error = "cannot start the ffmpeg command: " + std::string(std::strerror(result));
    return false;
  }
  return true;
}

// The last line the command wrote to its log, shortened, as the reason it gives.
std::string last_words(const std::string& log) {
  std::FILE* file = std::fopen(log.c_str(), "rb");
  if (file == nullptr) return {};
  std::string text;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
    text.append(block, n);
    if (text.size() > 2 * sizeof block) text.erase(0, text.size() - sizeof block);
  }
  std::fclose(file);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  text.erase(0, text.find_last_of("\r\n") + 1);
  return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

// Waits for the command to end; after an interrupt its work is dropped, so it is killed.
// It is looked at every few milliseconds rather than waited on: a signal that comes just
// before a blocking wait would not end it.
bool wait_for(int pid, const std::string& log, std::string& error) {
  int status = 0;
  bool killed = false;
  for (;;) {
    if (interrupted() && !killed) killed = kill(pid, SIGKILL) == 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) {
      error = "lost the ffmpeg command";
      return false;
    }
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  if (interrupted()) {
    error = "interrupted";
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  const std::string words = last_words(log);
  error = "the ffmpeg command failed" + (words.empty() ? std::string() : ": " + words);
  return false;
}

bool ffmpeg_present() {
  const char* path = std::getenv("PATH");
  std::string paths = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = paths.find(':', start);
    const std::string dir = paths.substr(start, colon == std::string::npos ? colon : colon - start);
    if (!dir.empty() && access((dir + "/ffmpeg").c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// "file:" keeps ffmpeg from reading a name as an option, a pipe or a network address.
std::string file_url(const std::string& path) { return "file:" + path; }

}  // namespace

const char* video_container(const std::string& path, std::string& error) {
  std::string name = std::filesystem::path(path).filename().string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.ends_with(".mp4")) return "mp4";
  if (name.ends_with(".mkv")) return "matroska";
  error = "--video " + path + ": the name must end in .mp4 or .mkv";
  return nullptr;
}

VideoWriter::~VideoWriter() {
  // An encoder still running here works for nothing: the run failed or was interrupted. It
  // is killed before its input closes, or it would complain of the frame cut short.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pipe_ >= 0) close(pipe_);
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool VideoWriter::start(const std::string& path, int frame_rate, std::string& error) {
  const char* container = video_container(path, error);
  if (container == nullptr) return false;
  if (!ffmpeg_present()) {
    error = "--video needs the ffmpeg command, which was not found (apt-get install ffmpeg)";
    return false;
  }
  signal(SIGPIPE, SIG_IGN);  // a dying encoder is reported, not fatal
  path_ = path;
  container_ = container;
  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/intro-capture-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    error = "cannot make a temporary folder in " + folder.substr(0, folder.rfind('/')) + ": " +
            std::strerror(errno);
    return false;
  }
  folder_ = folder;
  // Both ends close on exec: the encoder must hold no write end of its own input, or it
  // never sees the input end.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = "cannot start the ffmpeg command: " + std::string(std::strerror(errno));
    return false;
  }
  const std::vector<std::string> command = {
      "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size",
      std::to_string(platform::screen_width) + "x" + std::to_string(platform::screen_height),
      "-framerate", std::to_string(frame_rate), "-i", "pipe:0",
      "-vf", scaling(), "-c:v", "libx264", "-pix_fmt", "yuv420p",
      // A fast preset for flat, sharp-edged pictures, at a quality that keeps the whole show
      // at least as close to its frames as the default preset at crf 18 did, in a third of
      // its time. The thread count is fixed: x264's output depends on it.
      "-preset", "superfast", "-tune", "animation", "-crf", "15", "-threads", "3",
      "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
      "-fflags", "+bitexact", "-flags:v", "+bitexact", "-f", "mp4",
      file_url(folder_ + "/pictures.mp4")};
  const bool started = spawn(command, fds[0], folder_ + "/pictures.log", pid_, error);
  close(fds[0]);
  if (!started) {
    close(fds[1]);
    return false;
  }
  pipe_ = fds[1];
  if (fcntl(pipe_, F_SETFL, fcntl(pipe_, F_GETFL) | O_NONBLOCK) != 0) {
    error = "cannot start the ffmpeg command: " + std::string(std::strerror(errno));
    return false;
  }
  rgb_.resize(platform::screen_pixels * 3);
  return true;
}

bool VideoWriter::add_frame(const backends::memory::FrameView& frame, std::string& error) {
  backends::memory::convert_frame<backends::memory::rgb_bytes>(frame, rgb_.data(),
                                                                   frame.width * 3);
  return send(rgb_.data(), rgb_.size(), error);
}

// The pipe does not block: an encoder that stops reading (hung, or stopped by a debugger)
// holds the capture for a tenth of a second at most before an interrupt is looked at again.
bool VideoWriter::send(const std::uint8_t* data, std::size_t size, std::string& error) {
  std::size_t done = 0;
  while (done < size) {
    if (interrupted()) {
      error = "interrupted";
      return false;
    }
    const ssize_t n = ::write(pipe_, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd room{pipe_, POLLOUT, 0};
      poll(&room, 1, 100);
    } else {
      // Its reason, once it has said it and ended; one that goes on without its input is
      // given a second, then left to the destructor to kill.
      for (int i = 0; i < 100 && !interrupted(); ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
      }
      const std::string words = last_words(folder_ + "/pictures.log");
      error = "the ffmpeg command stopped taking frames" +
              (words.empty() ? std::string() : ": " + words);
      return false;
    }
  }
  return true;
}

bool VideoWriter::finish(std::span<const std::uint8_t> sound, std::uint32_t rate,
                         PendingOutputs& outputs, std::string& error) {
  close(pipe_);
  pipe_ = -1;
  const int encoder = pid_;
  pid_ = -1;
  if (!wait_for(encoder, folder_ + "/pictures.log", error)) return false;

  std::vector<std::string> command = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                      "-y", "-i", file_url(folder_ + "/pictures.mp4")};
  if (!sound.empty()) {
    const std::string sound_path = folder_ + "/sound.wav";
    PendingOutputs private_files;
    if (!write_wav(sound_path, sound, rate, private_files, error) ||
        !private_files.put_in_place(error))
      return false;
    command.insert(command.end(), {"-i", file_url(sound_path), "-map", "0:v", "-map", "1:a",
                                   "-c:a", "aac", "-b:a", "128k", "-flags:a", "+bitexact"});
  }
  // The muxer writes into the private folder, where no one else can put a link in its way;
  // the result is then copied in beside the output through a file made exclusively.
  const std::string muxed = folder_ + "/show." + container_;
  command.insert(command.end(), {"-c:v", "copy", "-map_metadata", "-1", "-fflags", "+bitexact"});
  if (container_ == "mp4") command.insert(command.end(), {"-movflags", "+faststart"});
  command.insert(command.end(), {"-f", container_, file_url(muxed)});
  int muxer = -1;
  const std::string log = folder_ + "/show.log";
  if (!spawn(command, -1, log, muxer, error) || !wait_for(muxer, log, error)) return false;
  return copy_beside_output(muxed, outputs, error);
}

bool VideoWriter::copy_beside_output(const std::string& from, PendingOutputs& outputs,
                                     std::string& error) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = "the ffmpeg command wrote no video";
    return false;
  }
  OutputFile out;
  bool copied = out.create(path_, error);
  std::vector<std::uint8_t> block(1 << 16);
  while (copied) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR && !interrupted()) continue;
    if (n == 0) break;
    if (n < 0 || interrupted()) {
      error = interrupted() ? std::string("interrupted")
                            : "cannot read the muxed video: " + std::string(std::strerror(errno));
      copied = false;
    } else if (std::fwrite(block.data(), 1, static_cast<std::size_t>(n), out.stream()) !=
               static_cast<std::size_t>(n)) {
      error = "cannot write " + path_ + ": " + std::strerror(errno);
      copied = false;
    }
  }
  close(in);
  return copied && out.keep(outputs, error);
}

}  // namespace capture

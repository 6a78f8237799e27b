#include "tools/capture_video.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/capture_files.h"

extern char** environ;

namespace capture {

namespace {

// Runs a command without a shell, so that no file name can change what it does.
int spawn(const std::vector<std::string>& arguments, int stdin_fd, int& pid) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

bool wait_for(int pid, std::string& error) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      error = "lost the ffmpeg command";
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error = "the ffmpeg command failed";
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

}  // namespace

VideoWriter::~VideoWriter() {
  if (pipe_ >= 0) close(pipe_);
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (!pictures_path_.empty()) std::remove(pictures_path_.c_str());
  if (!sound_path_.empty()) std::remove(sound_path_.c_str());
}

bool VideoWriter::start(const std::string& path, int frame_rate, std::string& error) {
  if (!ffmpeg_present()) {
    error = "--video needs the ffmpeg command, which was not found (apt-get install ffmpeg)";
    return false;
  }
  signal(SIGPIPE, SIG_IGN);  // a dying encoder is reported, not fatal
  path_ = path;
  pictures_path_ = path + ".pictures.mkv";
  sound_path_ = path + ".sound.wav";
  int fds[2];
  if (pipe(fds) != 0) {
    error = "cannot start the ffmpeg command";
    return false;
  }
  const std::vector<std::string> command = {
      "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
      "-s", "320x200", "-r", std::to_string(frame_rate), "-i", "pipe:0",
      // Whole-pixel widening keeps the picture sharp; 1280x960 is the 4:3 it was shown at.
      "-vf", "scale=1280:960:flags=neighbor", "-c:v", "libx264", "-pix_fmt", "yuv420p",
      "-crf", "18", "-fflags", "+bitexact", "-flags:v", "+bitexact", pictures_path_};
  const int result = spawn(command, fds[0], pid_);
  close(fds[0]);
  if (result != 0) {
    close(fds[1]);
    pid_ = -1;
    error = "cannot start the ffmpeg command: " + std::string(std::strerror(result));
    return false;
  }
  pipe_ = fds[1];
  rgb_.resize(320 * 200 * 3);
  return true;
}

bool VideoWriter::add_frame(const platform::memory::FrameView& frame, std::string& error) {
  frame_to_rgb(frame, rgb_.data());
  std::size_t done = 0;
  while (done < rgb_.size()) {
    const ssize_t n = ::write(pipe_, rgb_.data() + done, rgb_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "the ffmpeg command stopped taking frames";
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool VideoWriter::wait_encoder(std::string& error) {
  close(pipe_);
  pipe_ = -1;
  const int pid = pid_;
  pid_ = -1;
  return wait_for(pid, error);
}

bool VideoWriter::finish(std::span<const std::uint8_t> sound, std::uint32_t rate, std::string& error) {
  if (!wait_encoder(error)) return false;
  if (!write_wav(sound_path_, sound, rate, error)) return false;
  const std::vector<std::string> command = {
      "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", pictures_path_, "-i", sound_path_,
      "-c:v", "copy", "-c:a", "aac", "-b:a", "128k", "-map_metadata", "-1", "-fflags", "+bitexact",
      "-flags:a", "+bitexact", path_};
  int pid = -1;
  const int result = spawn(command, -1, pid);
  if (result != 0) {
    error = "cannot start the ffmpeg command: " + std::string(std::strerror(result));
    return false;
  }
  return wait_for(pid, error);
}

}  // namespace capture

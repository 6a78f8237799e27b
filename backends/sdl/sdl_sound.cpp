#include "backends/sdl/sdl_sound.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>

namespace backends::sdl {

namespace {

// Samples per SDL callback: about 23 ms, well inside what one show buffer lasts.
constexpr Uint16 callback_samples = 512;
// The silent device's one handle.
constexpr auto silent_device = static_cast<SDL_AudioDeviceID>(1);

pacing::Clock::time_point now() { return pacing::Clock::now(); }

// One line on standard error in one write. A reader that went away must not end the show,
// which is to go on: the broken pipe's signal is held back and dropped.
void say(std::string line) {
  line += '\n';
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  ssize_t written = 0;
  do {
    written = write(STDERR_FILENO, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0 && errno == EPIPE && !sigismember(&previous, SIGPIPE)) {
    const timespec at_once{};
    sigtimedwait(&pipe_signal, nullptr, &at_once);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

SdlSound::SdlSound(Kind kind, const char* program)
    : QueuedSound(QueuedAtClose::drop), kind_(kind), program_(program) {
  if (kind_ == Kind::sound) subsystem_started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SdlSound::~SdlSound() {
  // No callback may reach this object once it is going.
  close_device();
  if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::has_device() {
  if (kind_ == Kind::silent) return true;
  if (!subsystem_started_) return false;
  // -1 means the driver cannot list its devices, not that there are none: its default
  // device is still there.
  return SDL_GetNumAudioDevices(0) != 0;
}

bool SdlSound::open_device() {
  if (kind_ == Kind::silent) {
    device_ = silent_device;
    clock_stopping_ = false;
    clock_thread_ = std::thread(&SdlSound::silent_clock, this);
    return true;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(platform::show_sample_rate);
  wanted.format = AUDIO_U8;
  wanted.channels = 1;
  wanted.samples = callback_samples;
  wanted.callback = &SdlSound::audio_callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  // The default device: the one the user hears. SDL converts if the hardware differs.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ != 0) {
    watch_.opened(now(), samples_played());
    SDL_PauseAudioDevice(device_, 0);
  }
  return device_ != 0;
}

void SdlSound::close_device() {
  // Both join the audio thread: no callback runs after this.
  if (clock_thread_.joinable()) {
    {
      const std::lock_guard lock(clock_mutex_);
      clock_stopping_ = true;
    }
    clock_wake_.notify_all();
    clock_thread_.join();
  }
  if (device_ != 0 && kind_ == Kind::sound) {
    watch_.closed(now());
    SDL_CloseAudioDevice(device_);
  }
  device_ = 0;
}

bool SdlSound::watch() {
  if (kind_ != Kind::sound || device_ == 0) return false;
  // A device SDL found gone (its SDL_AUDIODEVICEREMOVED) or whose driver failed reads as
  // stopped; SDL goes on calling back for sound nobody hears.
  const bool stopped = SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
  const pacing::Clock::time_point at = now();
  if (!watch_.look(at, samples_played(), stopped)) return false;
  if (program_ != nullptr) say(pacing::sound_lost_line(program_, watch_.loss(at)));
  return true;
}

pacing::SoundLoss SdlSound::sound_loss() const { return watch_.loss(now()); }

void SdlSound::audio_callback(void* self, Uint8* stream, int length) {
  if (length > 0) static_cast<SdlSound*>(self)->play(stream, static_cast<std::size_t>(length));
}

void SdlSound::silent_clock() {
  using Clock = std::chrono::steady_clock;
  std::array<Uint8, callback_samples> stream{};
  const Clock::time_point start = Clock::now();
  std::uint64_t samples = 0;
  std::unique_lock lock(clock_mutex_);
  for (;;) {
    samples += callback_samples;
    // Counted from the start, so that the pace never drifts; after a stall it catches up.
    const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
                                 samples * 1'000'000'000 / platform::show_sample_rate));
    if (clock_wake_.wait_until(lock, due, [this] { return clock_stopping_; })) return;
    play(stream.data(), stream.size());
  }
}

}  // namespace backends::sdl

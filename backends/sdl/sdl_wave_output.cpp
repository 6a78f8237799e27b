#include "backends/sdl/sdl_wave_output.h"

#include <array>
#include <chrono>

namespace backends::sdl {

namespace {

// Samples per SDL callback: about 23 ms, well inside what one show buffer lasts.
constexpr Uint16 callback_samples = 512;
// The silent device's one handle.
constexpr auto silent_device = static_cast<SDL_AudioDeviceID>(1);

}  // namespace

SdlWaveOutput::SdlWaveOutput(Kind kind)
    : EmulatedWaveOut(no_hooks(), QueuedAtClose::drop), kind_(kind) {
  if (kind_ == Kind::sound) subsystem_started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SdlWaveOutput::~SdlWaveOutput() {
  // No callback may reach this object once it is going.
  close_device();
  if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::uint32_t SdlWaveOutput::devices() {
  if (kind_ == Kind::silent) return 1;
  if (!subsystem_started_) return 0;
  const int count = SDL_GetNumAudioDevices(0);
  // -1 means the driver cannot list its devices, not that there are none: its default
  // device is still there.
  if (count < 0) return 1;
  return static_cast<std::uint32_t>(count);
}

WaveOut SdlWaveOutput::open_device() {
  if (kind_ == Kind::silent) {
    device_ = silent_device;
    clock_stopping_ = false;
    clock_thread_ = std::thread(&SdlWaveOutput::silent_clock, this);
    return static_cast<WaveOut>(device_);
  }
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(emulated::sample_rate);
  wanted.format = AUDIO_U8;
  wanted.channels = 1;
  wanted.samples = callback_samples;
  wanted.callback = &SdlWaveOutput::audio_callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  // The default device: the one the user hears. SDL converts if the hardware differs.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
  return static_cast<WaveOut>(device_);
}

void SdlWaveOutput::close_device() {
  // Both join the audio thread: no callback runs after this.
  if (clock_thread_.joinable()) {
    {
      const std::lock_guard lock(clock_mutex_);
      clock_stopping_ = true;
    }
    clock_wake_.notify_all();
    clock_thread_.join();
  }
  if (device_ != 0 && kind_ == Kind::sound) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlWaveOutput::audio_callback(void* self, Uint8* stream, int length) {
  if (length > 0) static_cast<SdlWaveOutput*>(self)->play(stream, static_cast<std::size_t>(length));
}

void SdlWaveOutput::silent_clock() {
  using Clock = std::chrono::steady_clock;
  std::array<Uint8, callback_samples> stream{};
  const Clock::time_point start = Clock::now();
  std::uint64_t samples = 0;
  std::unique_lock lock(clock_mutex_);
  for (;;) {
    samples += callback_samples;
    // Counted from the start, so that the pace never drifts; after a stall it catches up.
    const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
                                 samples * 1'000'000'000 / emulated::sample_rate));
    if (clock_wake_.wait_until(lock, due, [this] { return clock_stopping_; })) return;
    play(stream.data(), stream.size());
  }
}

}  // namespace backends::sdl

#include "platform/sdl/sdl_wave_output.h"

#include <cstring>

namespace platform::sdl {

namespace {

constexpr std::uint32_t rate = 22050;
constexpr Uint8 silence = 128;
// Samples per SDL callback: about 23 ms, well inside what one show buffer lasts.
constexpr Uint16 callback_samples = 512;

}  // namespace

SdlWaveOutput::SdlWaveOutput() { subsystem_started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

SdlWaveOutput::~SdlWaveOutput() {
  if (const SDL_AudioDeviceID device = device_.exchange(0); device != 0)
    SDL_CloseAudioDevice(device);
  if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::uint32_t SdlWaveOutput::device_count() {
  if (!subsystem_started_) return 0;
  const int count = SDL_GetNumAudioDevices(0);
  // -1 means the driver cannot list its devices, not that there are none: its default
  // device is still there.
  if (count < 0) return 1;
  return static_cast<std::uint32_t>(count);
}

Result SdlWaveOutput::query_format(std::uint32_t device, const WaveFormat& format) {
  const bool wanted = format.format_tag == wave_format_pcm && format.channels == 1 &&
                      format.samples_per_second == rate &&
                      format.average_bytes_per_second == rate && format.block_align == 1 &&
                      format.bits_per_sample == 8;
  return wanted && device < device_count() ? ok : failed;
}

Result SdlWaveOutput::open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
                           std::uintptr_t instance, WaveOut& handle) {
  if (device_ != 0 || query_format(device, format) != ok) return failed;
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(rate);
  wanted.format = AUDIO_U8;
  wanted.channels = 1;
  wanted.samples = callback_samples;
  wanted.callback = &SdlWaveOutput::audio_callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  callback_ = callback;
  instance_ = instance;
  // The default device: the one the user hears. SDL converts if the hardware differs.
  const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (opened == 0) {
    callback_ = nullptr;
    return failed;
  }
  device_ = opened;
  handle = static_cast<WaveOut>(opened);
  if (callback_ != nullptr) callback_(handle, wom_open, instance_, nullptr);
  SDL_PauseAudioDevice(device_, 0);
  return ok;
}

bool SdlWaveOutput::valid(WaveOut handle) const {
  return device_ != 0 && handle == static_cast<WaveOut>(device_.load());
}

Result SdlWaveOutput::prepare_header(WaveOut handle, WaveHeader& header) {
  if (!valid(handle)) return failed;
  const std::lock_guard lock(mutex_);
  return memory::WaveQueue::prepare(header);
}

Result SdlWaveOutput::unprepare_header(WaveOut handle, WaveHeader& header) {
  if (!valid(handle)) return failed;
  const std::lock_guard lock(mutex_);
  return memory::WaveQueue::unprepare(header);
}

Result SdlWaveOutput::write(WaveOut handle, WaveHeader& header) {
  if (!valid(handle)) return failed;
  const std::lock_guard lock(mutex_);
  return queue_.write(header);
}

std::size_t SdlWaveOutput::take_queue(std::array<WaveHeader*, memory::WaveQueue::capacity>& taken) {
  const std::lock_guard lock(mutex_);
  std::size_t count = 0;
  while (WaveHeader* header = queue_.pop()) taken[count++] = header;
  return count;
}

Result SdlWaveOutput::reset(WaveOut handle) {
  if (!valid(handle)) return failed;
  // Holding the device lock waits out an audio callback that may be reporting a buffer
  // right now; once the queue is taken the audio thread cannot see these headers again.
  const SDL_AudioDeviceID device = device_;
  std::array<WaveHeader*, memory::WaveQueue::capacity> returned{};
  SDL_LockAudioDevice(device);
  const std::size_t count = take_queue(returned);
  SDL_UnlockAudioDevice(device);
  for (std::size_t i = 0; i < count; ++i) {
    if (callback_ != nullptr) callback_(handle, wom_done, instance_, returned[i]);
  }
  return ok;
}

Result SdlWaveOutput::close(WaveOut handle) {
  if (!valid(handle)) return failed;
  // Joins SDL's audio thread: no callback runs after this.
  SDL_CloseAudioDevice(device_.exchange(0));
  // Headers still queued are dropped unreported; the caller resets before it closes.
  std::array<WaveHeader*, memory::WaveQueue::capacity> dropped{};
  take_queue(dropped);
  const WaveCallback callback = callback_;
  callback_ = nullptr;
  if (callback != nullptr) callback(handle, wom_close, instance_, nullptr);
  return ok;
}

void SdlWaveOutput::audio_callback(void* self, Uint8* stream, int length) {
  if (length > 0) static_cast<SdlWaveOutput*>(self)->fill(stream, static_cast<std::size_t>(length));
}

void SdlWaveOutput::fill(Uint8* stream, std::size_t length) {
  std::size_t filled = 0;
  while (filled < length) {
    WaveHeader* finished = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      filled += queue_.play(stream + filled, length - filled, finished);
    }
    // Never under the lock: the callback writes the buffer again.
    if (finished != nullptr && callback_ != nullptr)
      callback_(static_cast<WaveOut>(device_.load()), wom_done, instance_, finished);
  }
  if (filled < length) std::memset(stream + filled, silence, length - filled);
}

}  // namespace platform::sdl

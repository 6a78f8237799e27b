#include "platform/sdl/sdl_wave_output.h"

#include <algorithm>
#include <cstring>

namespace platform::sdl {

namespace {

constexpr std::uint32_t rate = 22050;
constexpr Uint8 silence = 128;
// Samples per SDL callback: about 23 ms, well inside what one show buffer lasts.
constexpr Uint16 callback_samples = 512;

WaveHeader* next_of(const WaveHeader* header) { return static_cast<WaveHeader*>(header->reserved); }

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
  {
    const std::lock_guard lock(mutex_);
    head_ = tail_ = nullptr;
    played_ = 0;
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
  if (!valid(handle) || header.data == nullptr || header.buffer_length == 0) return failed;
  const std::lock_guard lock(mutex_);
  header.flags |= whdr_prepared;
  return ok;
}

Result SdlWaveOutput::unprepare_header(WaveOut handle, WaveHeader& header) {
  if (!valid(handle)) return failed;
  const std::lock_guard lock(mutex_);
  if ((header.flags & whdr_inqueue) != 0) return failed;  // still playing
  header.flags &= ~whdr_prepared;
  return ok;
}

Result SdlWaveOutput::write(WaveOut handle, WaveHeader& header) {
  if (!valid(handle)) return failed;
  const std::lock_guard lock(mutex_);
  if ((header.flags & whdr_prepared) == 0 || (header.flags & whdr_inqueue) != 0 ||
      header.data == nullptr || header.buffer_length == 0)
    return failed;
  header.flags = (header.flags & ~whdr_done) | whdr_inqueue;
  header.reserved = nullptr;
  if (tail_ == nullptr) {
    head_ = &header;
  } else {
    tail_->reserved = &header;
  }
  tail_ = &header;
  return ok;
}

WaveHeader* SdlWaveOutput::take_queue() {
  const std::lock_guard lock(mutex_);
  WaveHeader* queue = head_;
  head_ = tail_ = nullptr;
  played_ = 0;
  for (WaveHeader* header = queue; header != nullptr; header = next_of(header))
    header->flags = (header->flags & ~whdr_inqueue) | whdr_done;
  return queue;
}

Result SdlWaveOutput::reset(WaveOut handle) {
  if (!valid(handle)) return failed;
  // Holding the device lock waits out an audio callback that may be reporting a buffer
  // right now; once the queue is taken the audio thread cannot see these headers again.
  const SDL_AudioDeviceID device = device_;
  SDL_LockAudioDevice(device);
  WaveHeader* returned = take_queue();
  SDL_UnlockAudioDevice(device);
  while (returned != nullptr) {
    WaveHeader* header = returned;
    returned = next_of(header);
    header->reserved = nullptr;
    if (callback_ != nullptr) callback_(handle, wom_done, instance_, header);
  }
  return ok;
}

Result SdlWaveOutput::close(WaveOut handle) {
  if (!valid(handle)) return failed;
  // Joins SDL's audio thread: no callback runs after this.
  SDL_CloseAudioDevice(device_.exchange(0));
  // Headers still queued are dropped unreported; the caller resets before it closes.
  for (WaveHeader* header = take_queue(); header != nullptr;) {
    WaveHeader* next = next_of(header);
    header->reserved = nullptr;
    header = next;
  }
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
      if (head_ == nullptr) break;
      WaveHeader& header = *head_;
      const std::size_t count =
          std::min<std::size_t>(header.buffer_length - played_, length - filled);
      std::memcpy(stream + filled, header.data + played_, count);
      filled += count;
      played_ += count;
      if (played_ == header.buffer_length) {
        finished = head_;
        head_ = next_of(finished);
        if (head_ == nullptr) tail_ = nullptr;
        played_ = 0;
        finished->reserved = nullptr;
        finished->flags = (finished->flags & ~whdr_inqueue) | whdr_done;
      }
    }
    // Never under the lock: the callback writes the buffer again.
    if (finished != nullptr && callback_ != nullptr)
      callback_(static_cast<WaveOut>(device_.load()), wom_done, instance_, finished);
  }
  if (filled < length) std::memset(stream + filled, silence, length - filled);
}

}  // namespace platform::sdl

#include "platform/sdl/sdl_wave_output.h"

#include <chrono>
#include <cstring>

namespace platform::sdl {

namespace {

constexpr std::uint32_t rate = 22050;
constexpr Uint8 silence = 128;
// Samples per SDL callback: about 23 ms, well inside what one show buffer lasts.
constexpr Uint16 callback_samples = 512;
// The silent device's one handle.
constexpr auto silent_device = static_cast<SDL_AudioDeviceID>(1);

}  // namespace

SdlWaveOutput::SdlWaveOutput(Kind kind) : kind_(kind) {
  if (kind_ == Kind::sound) subsystem_started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SdlWaveOutput::~SdlWaveOutput() {
  stop_silent_clock();
  if (const SDL_AudioDeviceID device = device_.exchange(0); device != 0 && kind_ == Kind::sound)
    SDL_CloseAudioDevice(device);
  if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::uint32_t SdlWaveOutput::device_count() {
  if (kind_ == Kind::silent) return 1;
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
  const SDL_AudioDeviceID opened = kind_ == Kind::silent
                                       ? silent_device
                                       : SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (opened == 0) {
    callback_ = nullptr;
    return failed;
  }
  {
    const std::lock_guard lock(mutex_);
    playing_ = ran_dry_ = false;
  }
  device_ = opened;
  handle = static_cast<WaveOut>(opened);
  if (callback_ != nullptr) callback_(handle, wom_open, instance_, nullptr);
  if (kind_ == Kind::silent) {
    clock_stopping_ = false;
    clock_thread_ = std::thread(&SdlWaveOutput::silent_clock, this);
  } else {
    SDL_PauseAudioDevice(device_, 0);
  }
  return ok;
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
    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::nanoseconds(samples * 1'000'000'000 / rate));
    if (clock_wake_.wait_until(lock, due, [this] { return clock_stopping_; })) return;
    fill(stream.data(), stream.size());
  }
}

void SdlWaveOutput::stop_silent_clock() {
  if (!clock_thread_.joinable()) return;
  {
    const std::lock_guard lock(clock_mutex_);
    clock_stopping_ = true;
  }
  clock_wake_.notify_all();
  clock_thread_.join();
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
  const Result result = queue_.write(header);
  if (result == ok && ran_dry_) {
    underruns_.fetch_add(1, std::memory_order_relaxed);
    ran_dry_ = false;
  }
  return result;
}

std::size_t SdlWaveOutput::take_queue(std::array<WaveHeader*, memory::WaveQueue::capacity>& taken) {
  const std::lock_guard lock(mutex_);
  playing_ = ran_dry_ = false;
  std::size_t count = 0;
  while (WaveHeader* header = queue_.pop()) taken[count++] = header;
  return count;
}

Result SdlWaveOutput::reset(WaveOut handle) {
  if (!valid(handle)) return failed;
  // Holding the device lock waits out an audio callback that may be reporting a buffer
  // right now; once the queue is taken the audio thread cannot see these headers again.
  std::array<WaveHeader*, memory::WaveQueue::capacity> returned{};
  std::size_t count = 0;
  if (kind_ == Kind::silent) {
    const std::lock_guard lock(clock_mutex_);
    count = take_queue(returned);
  } else {
    const SDL_AudioDeviceID device = device_;
    SDL_LockAudioDevice(device);
    count = take_queue(returned);
    SDL_UnlockAudioDevice(device);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (callback_ != nullptr) callback_(handle, wom_done, instance_, returned[i]);
  }
  return ok;
}

Result SdlWaveOutput::close(WaveOut handle) {
  if (!valid(handle)) return failed;
  // Joins the audio thread: no callback runs after this.
  if (kind_ == Kind::silent) {
    stop_silent_clock();
    device_ = 0;
  } else {
    SDL_CloseAudioDevice(device_.exchange(0));
  }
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
      if (queue_.empty()) {
        ran_dry_ = playing_;
        break;
      }
      playing_ = true;
      filled += queue_.play(stream + filled, length - filled, finished);
    }
    // Never under the lock: the callback writes the buffer again.
    if (finished != nullptr && callback_ != nullptr)
      callback_(static_cast<WaveOut>(device_.load()), wom_done, instance_, finished);
  }
  if (filled < length) std::memset(stream + filled, silence, length - filled);
}

}  // namespace platform::sdl

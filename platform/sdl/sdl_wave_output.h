#pragma once
// The wave-out device on an SDL audio device: unsigned 8-bit mono at 22050 Hz. SDL's audio
// thread plays the written buffers in order, byte after byte, silence when none is queued,
// and reports each finished buffer through the done callback on that thread.
#include <SDL.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/memory/wave_queue.h"
#include "platform/wave_output.h"

namespace platform::sdl {

class SdlWaveOutput final : public WaveOutput {
 public:
  // Starts SDL's audio subsystem; without it the device count is 0.
  SdlWaveOutput();
  ~SdlWaveOutput() override;
  SdlWaveOutput(const SdlWaveOutput&) = delete;
  SdlWaveOutput& operator=(const SdlWaveOutput&) = delete;

  std::uint32_t device_count() override;
  // Only the format the show plays: PCM, 1 channel, 22050 Hz, 8 bits.
  Result query_format(std::uint32_t device, const WaveFormat& format) override;
  Result open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
              std::uintptr_t instance, WaveOut& handle) override;
  Result prepare_header(WaveOut handle, WaveHeader& header) override;
  Result unprepare_header(WaveOut handle, WaveHeader& header) override;
  Result write(WaveOut handle, WaveHeader& header) override;
  // Returns every queued header with its done notification on the calling thread; the
  // audio thread reports none of them afterwards.
  Result reset(WaveOut handle) override;
  // After close no notification runs.
  Result close(WaveOut handle) override;

  bool is_open() const { return device_ != 0; }

 private:
  static void audio_callback(void* self, Uint8* stream, int length);
  void fill(Uint8* stream, std::size_t length);
  bool valid(WaveOut handle) const;
  // Empties the queue into `taken`; returns how many. The caller reports them.
  std::size_t take_queue(std::array<WaveHeader*, memory::WaveQueue::capacity>& taken);

  bool subsystem_started_ = false;
  // Read by the audio thread to name the device in its notifications.
  std::atomic<SDL_AudioDeviceID> device_{0};
  WaveCallback callback_ = nullptr;
  std::uintptr_t instance_ = 0;

  std::mutex mutex_;
  memory::WaveQueue queue_;  // guarded by mutex_
};

}  // namespace platform::sdl

#pragma once
// The wave-out device on an SDL audio device: unsigned 8-bit mono at 22050 Hz. SDL's audio
// thread plays the written buffers in order, byte after byte, silence when none is queued,
// and reports each finished buffer through the done callback on that thread.
// The silent kind opens no sound device at all: a thread of its own consumes the buffers
// at 22050 samples per second of real time, so the music keeps the pace it has with sound.
#include <SDL.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/memory/wave_queue.h"
#include "platform/wave_output.h"

namespace platform::sdl {

class SdlWaveOutput final : public WaveOutput {
 public:
  enum class Kind { sound, silent };
  // Starts SDL's audio subsystem, without which the device count is 0; the silent kind
  // leaves it alone and always has its one device.
  explicit SdlWaveOutput(Kind kind = Kind::sound);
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
  // Buffers written after the device had played everything it was given (and so played
  // silence); the wait before the first buffer and after a reset does not count.
  std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  static void audio_callback(void* self, Uint8* stream, int length);
  void fill(Uint8* stream, std::size_t length);
  void silent_clock();
  void stop_silent_clock();
  bool valid(WaveOut handle) const;
  // Empties the queue into `taken`; returns how many. The caller reports them.
  std::size_t take_queue(std::array<WaveHeader*, memory::WaveQueue::capacity>& taken);

  const Kind kind_;
  bool subsystem_started_ = false;
  // Read by the audio thread to name the device in its notifications.
  std::atomic<SDL_AudioDeviceID> device_{0};
  WaveCallback callback_ = nullptr;
  std::uintptr_t instance_ = 0;

  std::mutex mutex_;
  memory::WaveQueue queue_;  // guarded by mutex_
  bool playing_ = false;     // a buffer has played since the opening or the last reset
  bool ran_dry_ = false;     // and then the queue ran out
  std::atomic<std::uint64_t> underruns_{0};

  // The silent kind's clock: its thread holds clock_mutex_ while it plays, as SDL holds
  // its device lock around the audio callback, so reset can wait it out.
  std::thread clock_thread_;
  std::mutex clock_mutex_;
  std::condition_variable clock_wake_;
  bool clock_stopping_ = false;
};

}  // namespace platform::sdl

#pragma once
// The emulated wave-out device on an SDL audio device: unsigned 8-bit mono at 22050 Hz.
// SDL's audio thread plays the written buffers in order, byte after byte, silence when none
// is queued, and reports each finished buffer through the done callback on that thread.
// The silent kind opens no sound device at all: a thread of its own consumes the buffers
// at 22050 samples per second of real time, so the music keeps the pace it has with sound.
// Close drops buffers still queued: the caller resets before it closes.
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "backends/backend.h"
#include "backends/emulated/emulated_wave_out.h"

namespace backends::sdl {

class SdlWaveOutput final : public emulated::EmulatedWaveOut {
 public:
  enum class Kind { sound, silent };
  // Starts SDL's audio subsystem, without which the device count is 0; the silent kind
  // leaves it alone and always has its one device.
  explicit SdlWaveOutput(Kind kind = Kind::sound);
  ~SdlWaveOutput() override;

 private:
  std::uint32_t devices() override;
  WaveOut open_device() override;
  void close_device() override;

  static void audio_callback(void* self, Uint8* stream, int length);
  void silent_clock();

  const Kind kind_;
  bool subsystem_started_ = false;
  SDL_AudioDeviceID device_ = 0;

  // The silent kind's clock.
  std::thread clock_thread_;
  std::mutex clock_mutex_;
  std::condition_variable clock_wake_;
  bool clock_stopping_ = false;
};

}  // namespace backends::sdl

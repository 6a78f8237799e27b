#pragma once
// The sound device on an SDL audio device: unsigned 8-bit mono at 22050 Hz. SDL's audio
// thread plays the queued buffers in order, byte after byte, silence when none is queued,
// and reports each finished buffer on that thread.
// The silent kind opens no sound device at all: a thread of its own consumes the buffers
// at 22050 samples per second of real time, so the music keeps the pace it has with sound.
// Close drops buffers still queued: the caller resets before it closes.
// A device that stops in the middle of the show (unplugged, a disk driver whose file is
// full, a thread that no longer comes for sound) is found by watch(), between two frames:
// the show goes on, and the viewer is told once.
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "backends/pacing/sound_watch.h"
#include "backends/sound/queued_sound.h"

namespace backends::sdl {

class SdlSound final : public sound::QueuedSound {
 public:
  enum class Kind { sound, silent };
  // Starts SDL's audio subsystem, without which the device count is 0; the silent kind
  // leaves it alone and always has its one device. A program named here says on standard
  // error when the device stops.
  explicit SdlSound(Kind kind = Kind::sound, const char* program = nullptr);
  ~SdlSound() override;

  // On the main thread, between two frames: looks at the open device, and when it is found
  // lost says so, once. True at that look.
  bool watch();
  // The sound lost so far, or up to the device's close.
  pacing::SoundLoss sound_loss() const;

 private:
  bool has_device() override;
  bool open_device() override;
  void close_device() override;

  static void audio_callback(void* self, Uint8* stream, int length);
  void silent_clock();

  const Kind kind_;
  const char* const program_;
  bool subsystem_started_ = false;
  SDL_AudioDeviceID device_ = 0;  // the main thread's
  pacing::SoundWatch watch_;      // the main thread's

  // The silent kind's clock.
  std::thread clock_thread_;
  std::mutex clock_mutex_;
  std::condition_variable clock_wake_;
  bool clock_stopping_ = false;
};

}  // namespace backends::sdl

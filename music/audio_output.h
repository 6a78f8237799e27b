#pragma once
// The audio output: a ring of 8 buffers circulating between the wave-out device and its
// done callback, which renders, requeues and ticks the sequencer.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "music/mixer.h"
#include "music/updater.h"
#include "platform/wave_output.h"

namespace music {

inline constexpr int output_buffers = 8;

// What open_audio reports, by the stage that failed.
enum class OpenResult : std::uint8_t { opened = 0, format_refused = 1, device_not_opened = 2 };

class AudioOutput {
 public:
  AudioOutput(platform::WaveOutput& wave, Mixer& mixer, Updater& updater)
      : wave_(wave), mixer_(mixer), updater_(updater), ring_(std::make_unique<Ring>(*this)) {}
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  // Stops and closes the device. One that refuses to close keeps the ring (below).
  ~AudioOutput();

  bool audio_device_present();
  OpenResult open_audio();
  void queue_buffer(int number);
  void stop_audio();
  std::uint8_t close_audio();

  // Registered with the device; instance is the ring.
  static void on_buffer_done(platform::WaveOut device, std::uint32_t message,
                             std::uintptr_t instance, platform::WaveHeader* header);


 private:
  friend struct TestAccess;

  // All the device holds pointers to: the buffers, their headers and the callback's
  // object. Apart from the output so that it can outlive it: a device that never closed may
  // still call back or write, and must find valid memory and the playing flag clear.
  struct Ring {
    explicit Ring(AudioOutput& owner) : output(&owner) {}
    AudioOutput* output;  // touched only while playing
    std::array<std::array<std::uint8_t, buffer_samples>, output_buffers> buffers{};
    std::array<platform::WaveHeader, output_buffers> headers{};
    std::atomic<std::uint8_t> playing{0};
  };

  bool write_buffer(int number);  // false when the device refuses it

  platform::WaveOutput& wave_;
  Mixer& mixer_;
  Updater& updater_;
  platform::WaveFormat format_{};
  platform::WaveOut device_ = platform::WaveOut::none;
  std::unique_ptr<Ring> ring_;
  std::uint8_t device_open_ = 0;
  int prepared_ = 0;  // headers 1..prepared_ were prepared
};

}  // namespace music

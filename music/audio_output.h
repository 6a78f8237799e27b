#pragma once
// The audio output: a ring of 8 buffers circulating between the sound device and the
// output, which renders each finished buffer anew, queues it again and ticks the sequencer.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "music/mixer.h"
#include "music/updater.h"
#include "platform/sound_output.h"

namespace music {

inline constexpr int output_buffers = 8;

// What open_audio reports, by the stage that failed.
enum class OpenResult : std::uint8_t { opened = 0, format_refused = 1, device_not_opened = 2 };

// The output status: the last failure, never reset; nothing else reads it.
inline constexpr std::uint8_t status_not_ready = 3;  // the device made a buffer not ready
inline constexpr std::uint8_t status_refused = 4;    // the device refused to queue a buffer

class AudioOutput {
 public:
  AudioOutput(platform::SoundOutput& sound, Mixer& mixer, Updater& updater)
      : sound_(sound), mixer_(mixer), updater_(updater), ring_(std::make_unique<Ring>(*this)) {}
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  // Stops and closes the device. One that refuses to close keeps the ring (below).
  ~AudioOutput();

  bool audio_device_present();
  OpenResult open_audio();
  void queue_buffer(int number);
  void stop_audio();
  std::uint8_t close_audio();

 private:
  friend struct TestAccess;

  // All the device holds: the buffers and what it reports to. Apart from the output so that
  // it can outlive it: a device that never closed may still read a buffer or report one, and
  // must find valid memory and the playing flag clear.
  struct Ring final : platform::FinishedBuffers {
    explicit Ring(AudioOutput& owner) : output(&owner) {}
    // Buffer n is finished: while playing, it is rendered anew, queued again, and the
    // sequencer ticks once.
    void on_buffer_finished(int number) override;

    AudioOutput* output;  // touched only while playing
    std::array<std::array<std::uint8_t, buffer_samples>, output_buffers> buffers{};
    std::array<platform::SoundBuffer, output_buffers> views{};
    std::atomic<std::uint8_t> playing{0};
    std::atomic<std::uint8_t> status{0};  // written by both threads
  };

  bool write_buffer(int number);  // false when the device refuses it

  platform::SoundOutput& sound_;
  Mixer& mixer_;
  Updater& updater_;
  std::unique_ptr<Ring> ring_;
  std::uint8_t device_open_ = 0;
};

}  // namespace music

#pragma once
// Family 4: the sound device, at the show's height: is there one, does it take the show's
// format, open it with a ring of buffers, queue buffer n, reset, close; each buffer it is
// finished with comes back once, by number.
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// The one format the show plays: unsigned 8-bit mono PCM at this rate (silence is 128).
inline constexpr std::uint32_t show_sample_rate = 22050;

struct SoundBuffer {
  std::uint8_t* samples = nullptr;
  std::size_t length = 0;
};

// Told of every buffer the device is finished with (played to its end, or given back
// unplayed by a reset), one at a time. Numbers count from 1 in the order of the ring given
// to open.
class FinishedBuffers {
 public:
  virtual void on_buffer_finished(int number) = 0;

 protected:
  ~FinishedBuffers() = default;
};

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // The system has a sound device.
  virtual bool device_present() = 0;
  // The first device plays the show's format (asked without opening it).
  virtual bool takes_show_format() = 0;
  // Opens the first device with the ring, which it may read until a close succeeds.
  // `ready`: how many buffers, from the first, it made ready (it refuses to queue the others).
  // Reports may come on a thread of the device's choosing, one at a time, from the first
  // queue on.
  virtual bool open(std::span<const SoundBuffer> ring, FinishedBuffers& finished,
                    std::size_t& ready) = 0;
  // Buffer `number` plays after those queued before it; false when refused.
  virtual bool queue(int number) = 0;
  // Stops at once; every queued buffer is reported before it returns, and none later.
  virtual bool reset() = 0;
  // No report afterwards; false when refused (a device still holding buffers may refuse).
  virtual bool close() = 0;
};

}  // namespace platform

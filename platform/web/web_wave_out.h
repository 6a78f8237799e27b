#pragma once
// The wave-out device of a web page. The page has one thread: its audio callback pulls
// samples with play(), and every buffer that runs out is reported there, between frames,
// so the notification never overlaps the show's own code. Without sound (the page's test
// mode) the show's flips move the same clock on instead, as the headless device does.
#include <cstddef>
#include <cstdint>

#include "platform/memory/wave_queue.h"
#include "platform/wave_output.h"

namespace platform::web {

inline constexpr std::uint32_t sample_rate = 22050;

class WebWaveOut final : public WaveOutput {
 public:
  // Plays `count` samples: copies them from the queued buffers, in order, into `out` (null:
  // nowhere) and reports each buffer that has been played to its end. Silence (128) where
  // nothing is queued. The notification may queue the buffer again; it then plays after
  // those still waiting.
  void play(std::uint8_t* out, std::size_t count);

  std::uint64_t samples_played() const { return clock_; }
  std::uint64_t buffers_done() const { return buffers_done_; }
  std::size_t queued() const { return queue_.size(); }
  bool is_open() const { return open_; }

  std::uint32_t device_count() override { return 1; }
  Result query_format(std::uint32_t device, const WaveFormat& format) override;
  Result open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
              std::uintptr_t instance, WaveOut& handle) override;
  Result prepare_header(WaveOut handle, WaveHeader& header) override;
  Result unprepare_header(WaveOut handle, WaveHeader& header) override;
  Result write(WaveOut handle, WaveHeader& header) override;
  Result reset(WaveOut handle) override;
  Result close(WaveOut handle) override;

 private:
  static constexpr auto handle_value = static_cast<WaveOut>(1);

  void notify(std::uint32_t message, WaveHeader* header);

  bool open_ = false;
  WaveCallback callback_ = nullptr;
  std::uintptr_t instance_ = 0;
  memory::WaveQueue queue_;
  std::uint64_t clock_ = 0;
  std::uint64_t buffers_done_ = 0;
};

}  // namespace platform::web

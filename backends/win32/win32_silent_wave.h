#pragma once
// A wave-out device that plays into nowhere, for --mute: no sound device is opened, yet
// each buffer comes back when it would have finished playing at the show's rate, so that
// the music keeps its pace. Its reports come from a thread of its own, in order, as the
// system's device gives them; reset and close report on the calling thread.
#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "backends/backend.h"
#include "platform/wave_output.h"

namespace backends::win32 {

class Win32SilentWave final : public WaveOutput {
 public:
  Win32SilentWave();
  ~Win32SilentWave() override;
  Win32SilentWave(const Win32SilentWave&) = delete;
  Win32SilentWave& operator=(const Win32SilentWave&) = delete;

  std::uint32_t device_count() override { return 1; }
  // Only the show's own format.
  Result query_format(std::uint32_t device, const WaveFormat& format) override;
  Result open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
              std::uintptr_t instance, WaveOut& handle) override;
  Result prepare_header(WaveOut handle, WaveHeader& header) override;
  Result unprepare_header(WaveOut handle, WaveHeader& header) override;
  Result write(WaveOut handle, WaveHeader& header) override;
  Result reset(WaveOut handle) override;
  Result close(WaveOut handle) override;

  static constexpr std::size_t max_queued = 16;
  // Buffers written after the device had played all it was given and run dry.
  std::uint64_t underruns() const { return underruns_.load(); }

 private:
  struct Queued {
    WaveHeader* header = nullptr;
    std::int64_t ends = 0;  // in samples since the device opened
  };
  static DWORD WINAPI player_main(void* self);
  std::int64_t now() const;  // samples since the device opened
  bool start_player();
  void stop_player();
  // Reports the buffers finished by `until` (all of them: every queued one), in order.
  void report_finished(std::int64_t until);
  bool queued(const WaveHeader& header);

  WaveCallback callback_ = nullptr;
  std::uintptr_t instance_ = 0;
  bool open_ = false;
  LARGE_INTEGER frequency_{};
  LARGE_INTEGER opened_at_{};
  CRITICAL_SECTION lock_;  // guards the queue
  std::array<Queued, max_queued> queue_{};
  std::size_t head_ = 0, count_ = 0;
  std::int64_t last_end_ = 0;
  std::atomic<std::uint64_t> underruns_{0};
  HANDLE player_ = nullptr;
  HANDLE stop_ = nullptr;  // set to end the player
};

}  // namespace backends::win32

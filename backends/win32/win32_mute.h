#pragma once
// The sound device of --mute: the queue every device that plays its buffers itself shares
// (backends/sound), played into nowhere by a clock thread of its own at the show's rate of
// real time, so that the music keeps the pace it has with sound. Its reports come from that
// thread, in order; reset reports on the calling thread.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "backends/sound/queued_sound.h"

namespace backends::win32 {

class Win32Mute final : public sound::QueuedSound {
 public:
  Win32Mute();
  ~Win32Mute() override;

 private:
  bool open_device() override;
  void close_device() override;
  static DWORD WINAPI clock_main(void* self);
  // Samples of real time since the device opened.
  std::uint64_t now() const;

  LARGE_INTEGER frequency_{};
  LARGE_INTEGER opened_at_{};
  HANDLE clock_ = nullptr;
  HANDLE stop_ = nullptr;  // set to end the clock
};

}  // namespace backends::win32

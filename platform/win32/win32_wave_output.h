#pragma once
// The wave-out device on winmm. Each prepared header gets a real WAVEHDR on the heap and a
// global memory block for its samples; a write copies the show's buffer into that block.
// The device's callback runs on a thread of the system and reports each finished buffer
// with the show's own header.
#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <cstddef>

#include "platform/wave_output.h"

namespace platform::win32 {

class Win32WaveOutput final : public WaveOutput {
 public:
  Win32WaveOutput() = default;
  ~Win32WaveOutput() override;
  Win32WaveOutput(const Win32WaveOutput&) = delete;
  Win32WaveOutput& operator=(const Win32WaveOutput&) = delete;

  std::uint32_t device_count() override;
  Result query_format(std::uint32_t device, const WaveFormat& format) override;
  Result open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
              std::uintptr_t instance, WaveOut& handle) override;
  Result prepare_header(WaveOut handle, WaveHeader& header) override;
  Result unprepare_header(WaveOut handle, WaveHeader& header) override;
  Result write(WaveOut handle, WaveHeader& header) override;
  Result reset(WaveOut handle) override;
  Result close(WaveOut handle) override;

  // Largest buffer a header may carry.
  static constexpr std::size_t block_bytes = 4096;
  // Headers that can be prepared at once.
  static constexpr std::size_t max_headers = 16;

 private:
  struct Block {
    WAVEHDR* native = nullptr;  // from the heap
    HGLOBAL memory = nullptr;   // the samples, shared global memory
    WaveHeader* owner = nullptr;
  };

  static void CALLBACK on_device(HWAVEOUT device, UINT message, DWORD_PTR instance,
                                 DWORD_PTR first, DWORD_PTR second);
  Block* block_of(const WaveHeader& header);
  void free_block(Block& block);

  WaveCallback callback_ = nullptr;
  std::uintptr_t instance_ = 0;
  HWAVEOUT device_ = nullptr;
  std::array<Block, max_headers> blocks_{};
};

}  // namespace platform::win32

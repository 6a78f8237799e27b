#pragma once
// The wave-out device on winmm. Each prepared header gets a real WAVEHDR on the heap and a
// global memory block for its samples; a write copies the show's buffer into that block.
// The device's own callback may call no wave function (it can deadlock), so it only notes
// the finished buffer and wakes a thread of this backend, which reports each finished
// buffer, in order, with the show's own header: the show renders and writes there.
#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "backends/backend.h"
#include "platform/wave_output.h"

namespace backends::win32 {

class Win32WaveOutput final : public WaveOutput {
 public:
  Win32WaveOutput();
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
  // Both stop and join the reporting thread before they return, so no report is running
  // then; the buffers the device returned are reported on the calling thread. After a reset
  // a new thread takes over the reports.
  Result reset(WaveOut handle) override;
  Result close(WaveOut handle) override;

  // Buffers written after the device had played all it was given and run dry.
  std::uint64_t underruns() const { return underruns_.load(); }
  // The thread that reports finished buffers; 0 when none runs.
  DWORD reporting_thread_id() const { return reporter_id_.load(); }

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

  // Where the device's callback notes finished buffers, oldest first: all that callback
  // touches. Apart from the output so that it can outlive it when a device will not close.
  // The list is guarded by lock (one of the few calls a device callback may make).
  struct Mailbox {
    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;
    CRITICAL_SECTION lock;
    std::array<Block*, max_headers> finished{};
    std::size_t head = 0, count = 0;
    HANDLE wake = nullptr;  // set by the device's callback and to stop the reporter
    std::atomic<int> in_device{0};  // written and not yet finished
  };

  static void CALLBACK on_device(HWAVEOUT device, UINT message, DWORD_PTR instance,
                                 DWORD_PTR first, DWORD_PTR second);
  static DWORD WINAPI reporter_main(void* self);
  Block* block_of(const WaveHeader& header);
  void free_block(Block& block);
  bool start_reporter();
  void stop_reporter();
  // Reports the finished buffers noted so far, in order, on the calling thread.
  void report_finished();
  void report(std::uint32_t message, WaveHeader* header);

  WaveCallback callback_ = nullptr;
  std::uintptr_t instance_ = 0;
  HWAVEOUT device_ = nullptr;
  std::array<Block, max_headers> blocks_{};
  std::unique_ptr<Mailbox> mailbox_ = std::make_unique<Mailbox>();
  HANDLE reporter_ = nullptr;
  std::atomic<DWORD> reporter_id_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> played_{false};  // a buffer finished since the device opened or was reset
  std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace backends::win32

#pragma once
// The sound device on winmm. Each buffer of the ring gets a real WAVEHDR on the heap and a
// global memory block for its samples, prepared when the device opens; a queue copies the
// show's buffer into that block and writes it. The device's own callback may call no wave
// function (it can deadlock), so it only notes the finished buffer and wakes a thread of this
// backend, which reports each finished buffer, in order, by number: the show renders and
// queues there. WAVEHDR, its flags and WOM_DONE stay in this file and its source.
#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/sound_output.h"

namespace backends::win32 {

class Win32WaveOutput final : public platform::SoundOutput {
 public:
  Win32WaveOutput();
  ~Win32WaveOutput() override;
  Win32WaveOutput(const Win32WaveOutput&) = delete;
  Win32WaveOutput& operator=(const Win32WaveOutput&) = delete;

  bool device_present() override;
  bool takes_show_format() override;
  bool open(std::span<const platform::SoundBuffer> ring, platform::FinishedBuffers& finished,
            std::size_t& ready) override;
  bool queue(int number) override;
  // Both stop and join the reporting thread before they return, so no report is running
  // then; the buffers the device returned are reported on the calling thread. After a reset
  // a new thread takes over the reports.
  bool reset() override;
  bool close() override;

  // Buffers queued after the device had played all it was given and run dry.
  std::uint64_t underruns() const { return underruns_.load(); }
  // Buffers the system refused to write: each left the ring for good, and its sound with it.
  std::uint64_t refused() const { return refused_.load(); }

  // Largest buffer the device takes.
  static constexpr std::size_t block_bytes = 4096;
  // Largest ring the device takes.
  static constexpr std::size_t max_buffers = 16;

 private:
  friend struct TestAccess;

  struct Block {
    WAVEHDR* native = nullptr;  // from the heap
    HGLOBAL memory = nullptr;   // the samples, shared global memory
    bool prepared = false;
  };

  // Where the device's callback notes finished buffers by number, oldest first: all that
  // callback touches. Apart from the output so that it can outlive it when a device will not
  // close. The list is guarded by lock (one of the few calls a device callback may make).
  struct Mailbox {
    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;
    CRITICAL_SECTION lock;
    std::array<int, max_buffers> finished{};
    std::size_t head = 0, count = 0;
    HANDLE wake = nullptr;  // set by the device's callback and to stop the reporter
    std::atomic<int> in_device{0};  // written and not yet finished
  };

  static void CALLBACK on_device(HWAVEOUT device, UINT message, DWORD_PTR instance,
                                 DWORD_PTR first, DWORD_PTR second);
  static DWORD WINAPI reporter_main(void* self);
  // Makes block i ready for buffer i + 1 of the ring; false when the system refuses.
  bool prepare(std::size_t i);
  void free_block(Block& block);
  void free_blocks();
  bool start_reporter();
  void stop_reporter();
  // Reports the finished buffers noted so far, in order, on the calling thread.
  void report_finished();

  platform::FinishedBuffers* finished_ = nullptr;
  std::span<const platform::SoundBuffer> ring_{};
  std::size_t ready_ = 0;
  HWAVEOUT device_ = nullptr;
  std::array<Block, max_buffers> blocks_{};
  std::unique_ptr<Mailbox> mailbox_ = std::make_unique<Mailbox>();
  HANDLE reporter_ = nullptr;
  std::atomic<DWORD> reporter_id_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> played_{false};  // a buffer finished since the device opened or was reset
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<std::uint64_t> refused_{0};
};

}  // namespace backends::win32

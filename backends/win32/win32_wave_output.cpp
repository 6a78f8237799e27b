#include "backends/win32/win32_wave_output.h"

#include <cstring>
#include <new>

namespace backends::win32 {

namespace {

HWAVEOUT native(WaveOut handle) {
  return reinterpret_cast<HWAVEOUT>(static_cast<std::uintptr_t>(handle));
}

WAVEFORMATEX native_format(const WaveFormat& format) {
  WAVEFORMATEX native{};
  native.wFormatTag = format.format_tag;
  native.nChannels = format.channels;
  native.nSamplesPerSec = format.samples_per_second;
  native.nAvgBytesPerSec = format.average_bytes_per_second;
  native.nBlockAlign = format.block_align;
  native.wBitsPerSample = format.bits_per_sample;
  native.cbSize = format.extra_size;
  return native;
}

Result result(MMRESULT code) { return static_cast<Result>(code); }

}  // namespace

Win32WaveOutput::Mailbox::Mailbox() {
  InitializeCriticalSection(&lock);
  wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

Win32WaveOutput::Mailbox::~Mailbox() {
  DeleteCriticalSection(&lock);
  if (wake != nullptr) CloseHandle(wake);
}

Win32WaveOutput::Win32WaveOutput() = default;

Win32WaveOutput::~Win32WaveOutput() {
  // The show may be gone by now: report nothing more and leave its headers alone.
  stop_reporter();
  callback_ = nullptr;
  for (Block& block : blocks_) block.owner = nullptr;
  // The device holds pointers into the blocks: stop it before they go.
  bool closed = true;
  if (device_ != nullptr) {
    waveOutReset(device_);
    for (Block& block : blocks_)
      if (block.native != nullptr) waveOutUnprepareHeader(device_, block.native, sizeof(WAVEHDR));
    closed = waveOutClose(device_) == MMSYSERR_NOERROR;
  }
  // A device that would not close may still write into its blocks and call back into the
  // mailbox: both are left to it, a deliberate leak in this one case, so that what it
  // touches stays valid. With no reporter left, what it notes there goes no further.
  if (closed) {
    for (Block& block : blocks_) free_block(block);
  } else {
    static_cast<void>(mailbox_.release());
  }
}

std::uint32_t Win32WaveOutput::device_count() { return waveOutGetNumDevs(); }

Result Win32WaveOutput::query_format(std::uint32_t device, const WaveFormat& format) {
  WAVEFORMATEX wanted = native_format(format);
  return result(waveOutOpen(nullptr, device, &wanted, 0, 0, WAVE_FORMAT_QUERY));
}

Result Win32WaveOutput::open(std::uint32_t device, const WaveFormat& format,
                             WaveCallback callback, std::uintptr_t instance, WaveOut& handle) {
  if (device_ != nullptr) return result(MMSYSERR_ALLOCATED);
  if (mailbox_->wake == nullptr) return result(MMSYSERR_NOMEM);
  WAVEFORMATEX wanted = native_format(format);
  HWAVEOUT opened = nullptr;
  const MMRESULT code =
      waveOutOpen(&opened, device, &wanted, reinterpret_cast<DWORD_PTR>(&Win32WaveOutput::on_device),
                  reinterpret_cast<DWORD_PTR>(mailbox_.get()), CALLBACK_FUNCTION);
  if (code != MMSYSERR_NOERROR) return result(code);
  callback_ = callback;
  instance_ = instance;
  device_ = opened;
  if (!start_reporter()) {
    waveOutClose(opened);
    device_ = nullptr;
    callback_ = nullptr;
    instance_ = 0;
    return result(MMSYSERR_NOMEM);
  }
  handle = static_cast<WaveOut>(reinterpret_cast<std::uintptr_t>(opened));
  report(wom_open, nullptr);
  return ok;
}

void CALLBACK Win32WaveOutput::on_device(HWAVEOUT, UINT message, DWORD_PTR instance,
                                         DWORD_PTR first, DWORD_PTR) {
  // Opening and closing are reported by open and close themselves.
  auto* mailbox = reinterpret_cast<Mailbox*>(instance);
  if (mailbox == nullptr || message != WOM_DONE || first == 0) return;
  // dwUser carries the block that owns this native header; only the reporter reads it.
  auto* block = reinterpret_cast<Block*>(reinterpret_cast<const WAVEHDR*>(first)->dwUser);
  if (block == nullptr) return;
  // Only calls a device callback may make: a critical section and an event.
  --mailbox->in_device;
  EnterCriticalSection(&mailbox->lock);
  // Each block is in the device at most once, so there is always room.
  if (mailbox->count < max_headers) {
    mailbox->finished[(mailbox->head + mailbox->count) % max_headers] = block;
    ++mailbox->count;
  }
  LeaveCriticalSection(&mailbox->lock);
  SetEvent(mailbox->wake);
}

DWORD WINAPI Win32WaveOutput::reporter_main(void* self) {
  auto& output = *static_cast<Win32WaveOutput*>(self);
  for (;;) {
    WaitForSingleObject(output.mailbox_->wake, INFINITE);
    if (output.stopping_.load()) return 0;
    output.report_finished();
  }
}

bool Win32WaveOutput::start_reporter() {
  if (reporter_ != nullptr) return true;
  stopping_ = false;
  DWORD id = 0;
  reporter_ = CreateThread(nullptr, 0, &Win32WaveOutput::reporter_main, this, 0, &id);
  if (reporter_ == nullptr) return false;
  // It feeds the sound, as the device's own thread did: ahead of the drawing.
  SetThreadPriority(reporter_, THREAD_PRIORITY_HIGHEST);
  reporter_id_ = id;
  return true;
}

void Win32WaveOutput::stop_reporter() {
  // The reporter cannot wait for itself; the show never resets from its own callback.
  if (reporter_ == nullptr || GetCurrentThreadId() == reporter_id_.load()) return;
  stopping_ = true;
  SetEvent(mailbox_->wake);
  WaitForSingleObject(reporter_, INFINITE);
  CloseHandle(reporter_);
  reporter_ = nullptr;
  reporter_id_ = 0;
}

void Win32WaveOutput::report_finished() {
  for (;;) {
    WaveHeader* header = nullptr;
    EnterCriticalSection(&mailbox_->lock);
    const bool any = mailbox_->count > 0;
    if (any) {
      header = mailbox_->finished[mailbox_->head]->owner;  // null once the block was freed
      mailbox_->head = (mailbox_->head + 1) % max_headers;
      --mailbox_->count;
    }
    LeaveCriticalSection(&mailbox_->lock);
    if (!any) return;
    played_ = true;
    if (header != nullptr) report(wom_done, header);
  }
}

void Win32WaveOutput::report(std::uint32_t message, WaveHeader* header) {
  if (callback_ != nullptr)
    callback_(static_cast<WaveOut>(reinterpret_cast<std::uintptr_t>(device_)), message, instance_,
              header);
}

Win32WaveOutput::Block* Win32WaveOutput::block_of(const WaveHeader& header) {
  auto* block = static_cast<Block*>(header.reserved);
  if (block < blocks_.data() || block >= blocks_.data() + blocks_.size()) return nullptr;
  return block->owner == &header ? block : nullptr;
}

void Win32WaveOutput::free_block(Block& block) {
  if (block.memory != nullptr) {
    GlobalUnlock(block.memory);
    GlobalFree(block.memory);
  }
  delete block.native;
  if (block.owner != nullptr) block.owner->reserved = nullptr;
  // The reporter reads the owner of a block the device has finished.
  EnterCriticalSection(&mailbox_->lock);
  block = Block{};
  LeaveCriticalSection(&mailbox_->lock);
}

Result Win32WaveOutput::prepare_header(WaveOut handle, WaveHeader& header) {
  if (native(handle) != device_ || device_ == nullptr) return result(MMSYSERR_INVALHANDLE);
  if (header.buffer_length > block_bytes || block_of(header) != nullptr)
    return result(MMSYSERR_INVALPARAM);
  Block* block = nullptr;
  for (Block& candidate : blocks_) {
    if (candidate.native == nullptr) {
      block = &candidate;
      break;
    }
  }
  if (block == nullptr) return result(MMSYSERR_NOMEM);

  block->memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, block_bytes);
  void* samples = block->memory != nullptr ? GlobalLock(block->memory) : nullptr;
  block->native = samples != nullptr ? new (std::nothrow) WAVEHDR{} : nullptr;
  if (block->native == nullptr) {
    free_block(*block);
    return result(MMSYSERR_NOMEM);
  }
  block->owner = &header;
  block->native->lpData = static_cast<LPSTR>(samples);
  block->native->dwBufferLength = header.buffer_length;
  block->native->dwUser = reinterpret_cast<DWORD_PTR>(block);
  block->native->dwFlags = 0;
  block->native->dwLoops = header.loops;
  if (header.data != nullptr) std::memcpy(samples, header.data, header.buffer_length);
  const MMRESULT code = waveOutPrepareHeader(device_, block->native, sizeof(WAVEHDR));
  if (code != MMSYSERR_NOERROR) {
    block->owner = nullptr;
    free_block(*block);
    return result(code);
  }
  header.reserved = block;
  header.flags |= whdr_prepared;
  return ok;
}

Result Win32WaveOutput::unprepare_header(WaveOut handle, WaveHeader& header) {
  if (native(handle) != device_ || device_ == nullptr) return result(MMSYSERR_INVALHANDLE);
  Block* block = block_of(header);
  if (block == nullptr) return result(WAVERR_UNPREPARED);
  const MMRESULT code = waveOutUnprepareHeader(device_, block->native, sizeof(WAVEHDR));
  if (code != MMSYSERR_NOERROR) return result(code);  // still playing: keep the block
  free_block(*block);
  header.flags &= ~whdr_prepared;
  return ok;
}

Result Win32WaveOutput::write(WaveOut handle, WaveHeader& header) {
  if (native(handle) != device_ || device_ == nullptr) return result(MMSYSERR_INVALHANDLE);
  Block* block = block_of(header);
  if (block == nullptr) return result(WAVERR_UNPREPARED);
  if (header.buffer_length > block_bytes || header.data == nullptr)
    return result(MMSYSERR_INVALPARAM);
  std::memcpy(block->native->lpData, header.data, header.buffer_length);
  block->native->dwBufferLength = header.buffer_length;
  const bool dry = played_ && mailbox_->in_device.load() == 0;
  ++mailbox_->in_device;
  const MMRESULT code = waveOutWrite(device_, block->native, sizeof(WAVEHDR));
  if (code != MMSYSERR_NOERROR) {
    --mailbox_->in_device;
    return result(code);
  }
  if (dry) ++underruns_;
  return ok;
}

Result Win32WaveOutput::reset(WaveOut handle) {
  if (native(handle) != device_ || device_ == nullptr) return result(MMSYSERR_INVALHANDLE);
  // Waits out a report in flight first, as it may queue its buffer again; then what the
  // device returns is reported here, in order.
  stop_reporter();
  const MMRESULT code = waveOutReset(device_);
  report_finished();
  played_ = false;
  // Buffers written from now on are reported by a new thread.
  start_reporter();
  return result(code);
}

Result Win32WaveOutput::close(WaveOut handle) {
  if (native(handle) != device_ || device_ == nullptr) return result(MMSYSERR_INVALHANDLE);
  stop_reporter();
  report_finished();
  const MMRESULT code = waveOutClose(device_);
  if (code != MMSYSERR_NOERROR) {
    start_reporter();  // still open: its buffers are reported as before
    return result(code);
  }
  report(wom_close, nullptr);
  device_ = nullptr;
  callback_ = nullptr;
  instance_ = 0;
  // Headers the show did not unprepare are of no use without the device.
  for (Block& block : blocks_) free_block(block);
  EnterCriticalSection(&mailbox_->lock);
  mailbox_->count = 0;
  LeaveCriticalSection(&mailbox_->lock);
  return ok;
}

}  // namespace backends::win32

#include "backends/win32/win32_wave_output.h"

#include <cstring>
#include <new>

namespace backends::win32 {

namespace {

// The show's format: unsigned 8-bit mono PCM.
WAVEFORMATEX show_format() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = platform::show_sample_rate;
  format.nAvgBytesPerSec = platform::show_sample_rate;
  format.nBlockAlign = 1;
  format.wBitsPerSample = 8;
  format.cbSize = 0;
  return format;
}

constexpr UINT first_device = 0;  // the first output device, not the mapper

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
  // The show may be gone by now: report nothing more.
  stop_reporter();
  finished_ = nullptr;
  // The device holds pointers into the blocks: stop it before they go.
  bool closed = true;
  if (device_ != nullptr) {
    waveOutReset(device_);
    for (Block& block : blocks_)
      if (block.prepared) waveOutUnprepareHeader(device_, block.native, sizeof(WAVEHDR));
    closed = waveOutClose(device_) == MMSYSERR_NOERROR;
  }
  // A device that would not close may still write into its blocks and call back into the
  // mailbox: both are left to it, a deliberate leak in this one case, so that what it
  // touches stays valid. With no reporter left, what it notes there goes no further.
  if (closed) {
    free_blocks();
  } else {
    static_cast<void>(mailbox_.release());
  }
}

bool Win32WaveOutput::device_present() { return waveOutGetNumDevs() > 0; }

bool Win32WaveOutput::takes_show_format() {
  WAVEFORMATEX wanted = show_format();
  return waveOutOpen(nullptr, first_device, &wanted, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
}

bool Win32WaveOutput::open(std::span<const platform::SoundBuffer> ring,
                           platform::FinishedBuffers& finished, std::size_t& ready) {
  if (device_ != nullptr || mailbox_->wake == nullptr) return false;
  WAVEFORMATEX wanted = show_format();
  HWAVEOUT opened = nullptr;
  if (waveOutOpen(&opened, first_device, &wanted,
                  reinterpret_cast<DWORD_PTR>(&Win32WaveOutput::on_device),
                  reinterpret_cast<DWORD_PTR>(mailbox_.get()), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
    return false;
  device_ = opened;
  finished_ = &finished;
  if (!start_reporter()) {
    waveOutClose(opened);
    device_ = nullptr;
    finished_ = nullptr;
    return false;
  }
  ring_ = ring;
  ready_ = 0;
  // In order, up to the first the system refuses.
  while (ready_ < ring.size() && ready_ < max_buffers && prepare(ready_)) ++ready_;
  ready = ready_;
  return true;
}

bool Win32WaveOutput::prepare(std::size_t i) {
  const platform::SoundBuffer& buffer = ring_[i];
  if (buffer.samples == nullptr || buffer.length == 0 || buffer.length > block_bytes) return false;
  Block& block = blocks_[i];
  block.memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, block_bytes);
  void* samples = block.memory != nullptr ? GlobalLock(block.memory) : nullptr;
  block.native = samples != nullptr ? new (std::nothrow) WAVEHDR{} : nullptr;
  if (block.native == nullptr) {
    free_block(block);
    return false;
  }
  block.native->lpData = static_cast<LPSTR>(samples);
  block.native->dwBufferLength = static_cast<DWORD>(buffer.length);
  block.native->dwUser = static_cast<DWORD_PTR>(i + 1);  // the buffer's number
  block.native->dwFlags = 0;
  block.native->dwLoops = 0;
  if (waveOutPrepareHeader(device_, block.native, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    free_block(block);
    return false;
  }
  block.prepared = true;
  return true;
}

void CALLBACK Win32WaveOutput::on_device(HWAVEOUT, UINT message, DWORD_PTR instance,
                                         DWORD_PTR first, DWORD_PTR) {
  // The opening and closing notices say nothing the show needs.
  auto* mailbox = reinterpret_cast<Mailbox*>(instance);
  if (mailbox == nullptr || message != WOM_DONE || first == 0) return;
  const auto number = static_cast<int>(reinterpret_cast<const WAVEHDR*>(first)->dwUser);
  if (number < 1 || number > static_cast<int>(max_buffers)) return;
  // Only calls a device callback may make: a critical section and an event.
  --mailbox->in_device;
  EnterCriticalSection(&mailbox->lock);
  // Each buffer is in the device at most once, so there is always room.
  if (mailbox->count < max_buffers) {
    mailbox->finished[(mailbox->head + mailbox->count) % max_buffers] = number;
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
  // The reporter cannot wait for itself; the show never resets from its own report.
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
    int number = 0;
    EnterCriticalSection(&mailbox_->lock);
    if (mailbox_->count > 0) {
      number = mailbox_->finished[mailbox_->head];
      mailbox_->head = (mailbox_->head + 1) % max_buffers;
      --mailbox_->count;
    }
    LeaveCriticalSection(&mailbox_->lock);
    if (number == 0) return;
    played_ = true;
    if (finished_ != nullptr) finished_->on_buffer_finished(number);
  }
}

void Win32WaveOutput::free_block(Block& block) {
  if (block.memory != nullptr) {
    GlobalUnlock(block.memory);
    GlobalFree(block.memory);
  }
  delete block.native;
  block = Block{};
}

void Win32WaveOutput::free_blocks() {
  for (Block& block : blocks_) free_block(block);
  ring_ = {};
  ready_ = 0;
}

bool Win32WaveOutput::queue(int number) {
  if (device_ == nullptr || number < 1 || static_cast<std::size_t>(number) > ready_) return false;
  Block& block = blocks_[static_cast<std::size_t>(number - 1)];
  if (!block.prepared) return false;
  const platform::SoundBuffer& buffer = ring_[static_cast<std::size_t>(number - 1)];
  std::memcpy(block.native->lpData, buffer.samples, buffer.length);
  const bool dry = played_ && mailbox_->in_device.load() == 0;
  ++mailbox_->in_device;
  if (waveOutWrite(device_, block.native, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    // Refused, the buffer leaves the ring: said in the timing report.
    --mailbox_->in_device;
    ++refused_;
    return false;
  }
  if (dry) ++underruns_;
  return true;
}

bool Win32WaveOutput::reset() {
  if (device_ == nullptr) return false;
  // Waits out a report in flight first, as it may queue its buffer again; then what the
  // device returns is reported here, in order.
  stop_reporter();
  const MMRESULT code = waveOutReset(device_);
  report_finished();
  played_ = false;
  // Buffers written from now on are reported by a new thread.
  start_reporter();
  return code == MMSYSERR_NOERROR;
}

bool Win32WaveOutput::close() {
  if (device_ == nullptr) return false;
  stop_reporter();
  report_finished();
  // A header still playing stays prepared: the close is then refused too.
  for (Block& block : blocks_) {
    if (block.prepared &&
        waveOutUnprepareHeader(device_, block.native, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
      block.prepared = false;
  }
  if (waveOutClose(device_) != MMSYSERR_NOERROR) {
    start_reporter();  // still open: its buffers are reported as before
    return false;
  }
  device_ = nullptr;
  finished_ = nullptr;
  free_blocks();
  EnterCriticalSection(&mailbox_->lock);
  mailbox_->count = 0;
  LeaveCriticalSection(&mailbox_->lock);
  return true;
}

}  // namespace backends::win32

/*
 * Puts a winmm playback device behind the WaveOut interface, one open device at a time. A header
 * goes through prepare, write and unprepare, and its reserved field links it to a slot in blocks_,
 * while the slot's owner points back. The native header's dwUser leads to the same slot, which is
 * how the device callback finds the show's header again. Calls that take a handle refuse it unless
 * it matches the open device. Closing the device or destroying the object empties the slots.
 */
#include "platform/win32/win32_wave_output.h"

#include <cstring>
#include <new>

namespace platform::win32 {

namespace {

// A WaveOut is the HWAVEOUT's own value carried as an integer, so no lookup table is needed and
// handles can be compared with device_ directly.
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

Win32WaveOutput::~Win32WaveOutput() {
  // The device holds pointers into the blocks: stop it before they go.
  if (device_ != nullptr) {
    // Reset comes first because winmm refuses to unprepare a header that is still queued, and
    // refuses to close while buffers are outstanding.
    waveOutReset(device_);
    for (Block& block : blocks_)
      if (block.native != nullptr) waveOutUnprepareHeader(device_, block.native, sizeof(WAVEHDR));
    waveOutClose(device_);
    device_ = nullptr;
  }
  // The show's headers may be gone by now: leave them alone.
  for (Block& block : blocks_) {
    // With owner null, free_block does not write through a pointer to a header that may no longer
    // exist.
    block.owner = nullptr;
    free_block(block);
  }
}

std::uint32_t Win32WaveOutput::device_count() { return waveOutGetNumDevs(); }

Result Win32WaveOutput::query_format(std::uint32_t device, const WaveFormat& format) {
  WAVEFORMATEX wanted = native_format(format);
  // WAVE_FORMAT_QUERY only asks whether the format would be accepted; no device is opened, so no
  // handle is passed.
  return result(waveOutOpen(nullptr, device, &wanted, 0, 0, WAVE_FORMAT_QUERY));
}

Result Win32WaveOutput::open(std::uint32_t device, const WaveFormat& format,
                             WaveCallback callback, std::uintptr_t instance, WaveOut& handle) {
  if (device_ != nullptr) return result(MMSYSERR_ALLOCATED);
  WAVEFORMATEX wanted = native_format(format);
  // Set before the open: the device may report its opening during the call.
  callback_ = callback;
  // device_ is still null while waveOutOpen runs, so a callback that tried to prepare or write
  // during the opening would get MMSYSERR_INVALHANDLE.
  instance_ = instance;
  HWAVEOUT opened = nullptr;
  const MMRESULT code =
      waveOutOpen(&opened, device, &wanted, reinterpret_cast<DWORD_PTR>(&Win32WaveOutput::on_device),
                  reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (code != MMSYSERR_NOERROR) {
    callback_ = nullptr;
    instance_ = 0;
    return result(code);
  }
  device_ = opened;
  handle = static_cast<WaveOut>(reinterpret_cast<std::uintptr_t>(opened));
  return ok;
}

void CALLBACK Win32WaveOutput::on_device(HWAVEOUT device, UINT message, DWORD_PTR instance,
                                         DWORD_PTR first, DWORD_PTR) {
  auto* self = reinterpret_cast<Win32WaveOutput*>(instance);
  if (self == nullptr || self->callback_ == nullptr) return;
  // Stays null for messages other than WOM_DONE, since only that one carries a WAVEHDR in its
  // first parameter.
  WaveHeader* header = nullptr;
  if (message == WOM_DONE && first != 0) {
    // dwUser carries the block that owns this native header.
    const auto* native_header = reinterpret_cast<const WAVEHDR*>(first);
    const auto* block = reinterpret_cast<const Block*>(native_header->dwUser);
    if (block == nullptr) return;
    header = block->owner;
  }
  self->callback_(static_cast<WaveOut>(reinterpret_cast<std::uintptr_t>(device)), message,
                  self->instance_, header);
}

// Both links must agree: reserved has to point into blocks_ and that slot has to name this very
// header. A copy of a prepared header carries the same reserved value but has another address, so
// it yields null, as does a header whose reserved is null.
Win32WaveOutput::Block* Win32WaveOutput::block_of(const WaveHeader& header) {
  auto* block = static_cast<Block*>(header.reserved);
  if (block < blocks_.data() || block >= blocks_.data() + blocks_.size()) return nullptr;
  return block->owner == &header ? block : nullptr;
}

// Copes with a half-built slot, since each part is checked or may be null. The final assignment
// nulls native, which marks the slot as free for prepare_header.
void Win32WaveOutput::free_block(Block& block) {
  if (block.memory != nullptr) {
    GlobalUnlock(block.memory);
    GlobalFree(block.memory);
  }
  delete block.native;
  if (block.owner != nullptr) block.owner->reserved = nullptr;
  block = Block{};
}

Result Win32WaveOutput::prepare_header(WaveOut handle, WaveHeader& header) {
  if (native(handle) != device_ || device_ == nullptr) return result(MMSYSERR_INVALHANDLE);
  // A length of 4096 is accepted and 4097 refused. A header that already holds a slot is refused
  // too, otherwise its first slot would lose its link.
  if (header.buffer_length > block_bytes || block_of(header) != nullptr)
    return result(MMSYSERR_INVALPARAM);
  Block* block = nullptr;
  for (Block& candidate : blocks_) {
    if (candidate.native == nullptr) {
      block = &candidate;
      break;
    }
  }
  // With 16 slots taken, a seventeenth header ends here until one is unprepared.
  if (block == nullptr) return result(MMSYSERR_NOMEM);

  // Allocates the full block_bytes whatever the header's length, so a header prepared with 1000
  // bytes can later be written with 4096.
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
    // Clearing owner first keeps free_block from touching the show's header, which leaves a failed
    // prepare without a trace in it.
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
  // Also nulls header.reserved through the owner link, so a second unprepare returns
  // WAVERR_UNPREPARED.
  free_block(*block);
  header.flags &= ~whdr_prepared;
  return ok;
}

Result Win32WaveOutput::write(WaveOut handle, WaveHeader& header) {
  if (native(handle) != device_ || device_ == nullptr) return result(MMSYSERR_INVALHANDLE);
  Block* block = block_of(header);
  if (block == nullptr) return result(WAVERR_UNPREPARED);
  // Checked again because the show can change length and data after preparing, and the copy below
  // must fit the block.
  if (header.buffer_length > block_bytes || header.data == nullptr)
    return result(MMSYSERR_INVALPARAM);
  std::memcpy(block->native->lpData, header.data, header.buffer_length);
  block->native->dwBufferLength = header.buffer_length;
  return result(waveOutWrite(device_, block->native, sizeof(WAVEHDR)));
}

Result Win32WaveOutput::reset(WaveOut handle) {
  if (native(handle) != device_ || device_ == nullptr) return result(MMSYSERR_INVALHANDLE);
  return result(waveOutReset(device_));
}

Result Win32WaveOutput::close(WaveOut handle) {
  if (native(handle) != device_ || device_ == nullptr) return result(MMSYSERR_INVALHANDLE);
  // winmm refuses to close while buffers are queued; the device and its blocks then stay as they
  // are, and the caller can reset and try again.
  const MMRESULT code = waveOutClose(device_);
  if (code != MMSYSERR_NOERROR) return result(code);
  device_ = nullptr;
  // Headers the show did not unprepare are of no use without the device.
  for (Block& block : blocks_) free_block(block);
  return ok;
}

}  // namespace platform::win32

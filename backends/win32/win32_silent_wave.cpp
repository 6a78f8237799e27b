/*
 * Imitates playback with a clock instead of a sound device. Each written buffer enters a ring with
 * the sample position at which it would end, and a player thread compares the head of the ring
 * with the time since opening and hands finished buffers back through the callback. The lock
 * guards the ring and last_end_, which the caller and the player share. Buffers must be prepared
 * before they are written, and close refuses while any are queued, so a reset or a wait comes
 * first.
 */
#include "backends/win32/win32_silent_wave.h"

#include <algorithm>
#include <limits>

namespace backends::win32 {

namespace {

constexpr WaveOut the_device = static_cast<WaveOut>(1);
Result result(MMRESULT code) { return static_cast<Result>(code); }

}  // namespace

Win32SilentWave::Win32SilentWave() {
  InitializeCriticalSection(&lock_);
  // Manual reset: once set it stays set, until start_player clears it for the next thread.
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!QueryPerformanceFrequency(&frequency_) || frequency_.QuadPart <= 0)
    frequency_.QuadPart = 1000;
}

Win32SilentWave::~Win32SilentWave() {
  // The show may be gone by now: report nothing more.
  callback_ = nullptr;
  // The player uses the event and the lock, so it must have ended before either goes.
  stop_player();
  if (stop_ != nullptr) CloseHandle(stop_);
  DeleteCriticalSection(&lock_);
}

// Whole seconds and the rest are scaled apart: at 10,000,000 ticks a second, 25,000,000 ticks give
// twice the sample rate plus half of it.
std::int64_t Win32SilentWave::now() const {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const std::int64_t ticks = counter.QuadPart - opened_at_.QuadPart;
  // In two parts, so that a fast counter cannot overflow.
  return ticks / frequency_.QuadPart * show_sample_rate +
         ticks % frequency_.QuadPart * show_sample_rate / frequency_.QuadPart;
}

Result Win32SilentWave::query_format(std::uint32_t device, const WaveFormat& format) {
  const WaveFormat show = show_wave_format();
  if (device != 0 && device != WAVE_MAPPER) return result(MMSYSERR_BADDEVICEID);
  return format.format_tag == show.format_tag && format.channels == show.channels &&
                 format.samples_per_second == show.samples_per_second &&
                 format.bits_per_sample == show.bits_per_sample
             ? ok
             : result(WAVERR_BADFORMAT);
}

Result Win32SilentWave::open(std::uint32_t device, const WaveFormat& format,
                             WaveCallback callback, std::uintptr_t instance, WaveOut& handle) {
  if (open_) return result(MMSYSERR_ALLOCATED);
  if (const Result checked = query_format(device, format); checked != ok) return checked;
  if (stop_ == nullptr) return result(MMSYSERR_NOMEM);
  callback_ = callback;
  instance_ = instance;
  // The clock, the callback and the empty queue must be in place before the player starts, as it
  // reads them.
  QueryPerformanceCounter(&opened_at_);
  head_ = count_ = 0;
  last_end_ = 0;
  if (!start_player()) {
    callback_ = nullptr;
    return result(MMSYSERR_NOMEM);
  }
  open_ = true;
  handle = the_device;
  // Reported last, so that a callback that uses the handle at once finds the device open.
  if (callback_ != nullptr) callback_(the_device, wom_open, instance_, nullptr);
  return ok;
}

bool Win32SilentWave::queued(const WaveHeader& header) {
  EnterCriticalSection(&lock_);
  bool found = false;
  // Walks the ring from its head, wrapping: head 14 with 4 queued looks at slots 14, 15, 0 and 1.
  for (std::size_t i = 0; i < count_; ++i)
    found = found || queue_[(head_ + i) % max_queued].header == &header;
  LeaveCriticalSection(&lock_);
  return found;
}

Result Win32SilentWave::prepare_header(WaveOut handle, WaveHeader& header) {
  if (handle != the_device || !open_) return result(MMSYSERR_INVALHANDLE);
  header.flags |= whdr_prepared;
  return ok;
}

Result Win32SilentWave::unprepare_header(WaveOut handle, WaveHeader& header) {
  if (handle != the_device || !open_) return result(MMSYSERR_INVALHANDLE);
  if ((header.flags & whdr_prepared) == 0) return result(WAVERR_UNPREPARED);
  if (queued(header)) return result(WAVERR_STILLPLAYING);
  header.flags &= ~whdr_prepared;
  return ok;
}

Result Win32SilentWave::write(WaveOut handle, WaveHeader& header) {
  if (handle != the_device || !open_) return result(MMSYSERR_INVALHANDLE);
  if ((header.flags & whdr_prepared) == 0) return result(WAVERR_UNPREPARED);
  EnterCriticalSection(&lock_);
  Result written = ok;
  if (count_ == max_queued) {
    written = result(MMSYSERR_NOMEM);
  } else {
    // Played after what is queued, or from now when the device has run dry.
    const std::int64_t at = now();
    // A last_end_ of 0 marks the first write after open or reset, which is no underrun.
    if (last_end_ > 0 && last_end_ < at) ++underruns_;
    // With last_end_ 1000 and a length of 400, a write at 800 ends at 1400; one at 1500 counts an
    // underrun and ends at 1900.
    last_end_ = std::max(last_end_, at) + header.buffer_length;
    queue_[(head_ + count_) % max_queued] = Queued{&header, last_end_};
    ++count_;
  }
  LeaveCriticalSection(&lock_);
  return written;
}

void Win32SilentWave::report_finished(std::int64_t until) {
  for (;;) {
    WaveHeader* header = nullptr;
    EnterCriticalSection(&lock_);
    // Ends never decrease along the queue, so if the head is not finished, nothing behind it is.
    if (count_ > 0 && queue_[head_].ends <= until) {
      header = queue_[head_].header;
      head_ = (head_ + 1) % max_queued;
      --count_;
    }
    LeaveCriticalSection(&lock_);
    // Outside the lock: the show writes its buffer again from the report.
    if (header == nullptr) return;
    if (callback_ != nullptr) callback_(the_device, wom_done, instance_, header);
  }
}

DWORD WINAPI Win32SilentWave::player_main(void* self) {
  auto& device = *static_cast<Win32SilentWave*>(self);
  // A few milliseconds between looks: far less than a buffer's length.
  while (WaitForSingleObject(device.stop_, 5) == WAIT_TIMEOUT) device.report_finished(device.now());
  return 0;
}

bool Win32SilentWave::start_player() {
  // Still set from the last stop_player, the event would end the new thread at its first wait.
  ResetEvent(stop_);
  player_ = CreateThread(nullptr, 0, &Win32SilentWave::player_main, this, 0, nullptr);
  if (player_ == nullptr) return false;
  SetThreadPriority(player_, THREAD_PRIORITY_HIGHEST);
  return true;
}

// Waits for the player to end, so it must not run on the player's own thread, that is, from a
// wom_done report made there. Does nothing when no player runs.
void Win32SilentWave::stop_player() {
  if (player_ == nullptr) return;
  SetEvent(stop_);
  WaitForSingleObject(player_, INFINITE);
  CloseHandle(player_);
  player_ = nullptr;
}

Result Win32SilentWave::reset(WaveOut handle) {
  if (handle != the_device || !open_) return result(MMSYSERR_INVALHANDLE);
  // Waits out a report in flight, then returns every queued buffer here, in order.
  stop_player();
  report_finished(std::numeric_limits<std::int64_t>::max());
  EnterCriticalSection(&lock_);
  // The clock runs on from opening; only the end of the queue is forgotten, so the next buffer
  // starts from now.
  last_end_ = 0;
  LeaveCriticalSection(&lock_);
  return start_player() ? ok : result(MMSYSERR_NOMEM);
}

Result Win32SilentWave::close(WaveOut handle) {
  if (handle != the_device || !open_) return result(MMSYSERR_INVALHANDLE);
  EnterCriticalSection(&lock_);
  const bool playing = count_ > 0;
  LeaveCriticalSection(&lock_);
  if (playing) return result(WAVERR_STILLPLAYING);
  // The player ends before the close is reported, so no wom_done can follow wom_close.
  stop_player();
  open_ = false;
  if (callback_ != nullptr) callback_(the_device, wom_close, instance_, nullptr);
  callback_ = nullptr;
  instance_ = 0;
  return ok;
}

}  // namespace backends::win32

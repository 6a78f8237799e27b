/*
 * Plays queued wave buffers as fast as its clock asks for bytes and tells the callback when each
 * is done. player_mutex_ covers playing and the callback, queue_mutex_ the queue and the bytes
 * handed out ahead; where both are needed, the player lock is taken first. Notifications go out
 * with the queue lock free, so a callback can write its buffer again. A clock may either pull
 * bytes through play, or copy them early with hand_out and report progress through play_until.
 */
#include "backends/emulated/emulated_wave_out.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace backends::emulated {

namespace {

// All fields must match, since nothing here converts between formats.
bool plays(const WaveFormat& format) {
  constexpr WaveFormat played = show_wave_format();
  return format.format_tag == played.format_tag && format.channels == played.channels &&
         format.samples_per_second == played.samples_per_second &&
         format.average_bytes_per_second == played.average_bytes_per_second &&
         format.block_align == played.block_align && format.bits_per_sample == played.bits_per_sample;
}

}  // namespace

EmulatedWaveOut::EmulatedWaveOut(CallHooks& hooks, QueuedAtClose queued_at_close)
    : hooks_(hooks), queued_at_close_(queued_at_close) {}

bool EmulatedWaveOut::allowed(Call call, std::uint64_t argument) {
  hooks_.record(call, argument);
  return !hooks_.fails(call);
}

std::uint32_t EmulatedWaveOut::device_count() {
  hooks_.record(Call::wave_device_count, 0);
  const std::uint32_t count = devices();
  // The hook is asked only when there is a device to hide; without one the answer is 0 anyway.
  return count > 0 && hooks_.fails(Call::wave_device_count) ? 0 : count;
}

Result EmulatedWaveOut::query_format(std::uint32_t device, const WaveFormat& format) {
  if (!allowed(Call::wave_query_format, device)) return failed;
  return device < devices() && plays(format) ? ok : failed;
}

Result EmulatedWaveOut::open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
                             std::uintptr_t instance, WaveOut& handle) {
  if (!allowed(Call::wave_open, device) || open_.load() || device >= devices() || !plays(format))
    return failed;
  {
    const std::lock_guard player(player_mutex_);
    // Set before the device is opened, and cleared again if that yields no handle.
    callback_ = callback;
    instance_ = instance;
  }
  {
    const std::lock_guard lock(queue_mutex_);
    playing_ = ran_dry_ = false;
  }
  const WaveOut opened = open_device();
  const std::lock_guard player(player_mutex_);
  if (opened == WaveOut::none) {
    callback_ = nullptr;
    return failed;
  }
  // Handle and open flag are in place before the notification, so the callback is given the real
  // handle.
  handle_ = opened;
  open_ = true;
  handle = opened;
  notify(wom_open, nullptr);
  return ok;
}

Result EmulatedWaveOut::prepare_header(WaveOut handle, WaveHeader& header) {
  if (!allowed(Call::wave_prepare_header, header.user) || !valid(handle)) return failed;
  const std::lock_guard lock(queue_mutex_);
  return WaveQueue::prepare(header);
}

Result EmulatedWaveOut::unprepare_header(WaveOut handle, WaveHeader& header) {
  if (!allowed(Call::wave_unprepare_header, header.user) || !valid(handle)) return failed;
  const std::lock_guard lock(queue_mutex_);
  return WaveQueue::unprepare(header);
}

Result EmulatedWaveOut::write(WaveOut handle, WaveHeader& header) {
  if (!allowed(Call::wave_write, header.user) || !valid(handle)) return failed;
  // Buffers play back to back; an idle device starts the new one at once.
  const std::lock_guard lock(queue_mutex_);
  const Result result = queue_.write(header);
  // An underrun is counted when a write ends the gap, not when the gap begins. Silence after the
  // last buffer therefore does not count, and several dry calls to play before one write count
  // once.
  if (result == ok && ran_dry_) {
    underruns_.fetch_add(1, std::memory_order_relaxed);
    ran_dry_ = false;
  }
  return result;
}

Result EmulatedWaveOut::reset(WaveOut handle) {
  if (!allowed(Call::wave_reset, 0) || !valid(handle)) return failed;
  // Taken whole, so that a notification that writes its buffer again cannot keep the
  // reset going; that buffer then plays as a new one.
  const std::lock_guard player(player_mutex_);
  // Room for a full queue, so the collecting loop cannot run over. The headers are gathered under
  // the queue lock and reported after it is dropped.
  std::array<WaveHeader*, WaveQueue::capacity> returned{};
  std::size_t count = 0;
  {
    const std::lock_guard lock(queue_mutex_);
    playing_ = ran_dry_ = false;
    withdraw_handed();
    while (WaveHeader* header = queue_.pop()) returned[count++] = header;
  }
  for (std::size_t i = 0; i < count; ++i) notify(wom_done, returned[i]);
  return ok;
}

Result EmulatedWaveOut::close(WaveOut handle) {
  if (!allowed(Call::wave_close, 0) || !valid(handle)) return failed;
  WaveCallback callback = nullptr;
  std::uintptr_t instance = 0;
  {
    const std::lock_guard player(player_mutex_);
    {
      const std::lock_guard lock(queue_mutex_);
      // A refused close leaves the device open and its queue untouched. Otherwise the queued
      // headers are dropped without a wom_done.
      if (!queue_.empty() && queued_at_close_ == QueuedAtClose::refuse) return failed;
      withdraw_handed();
      while (queue_.pop() != nullptr) {
      }
    }
    open_ = false;
    handle_ = WaveOut::none;
    // Taken out under the lock, so that a clock still running has nobody left to notify, while the
    // copy serves for the final wom_close.
    callback = std::exchange(callback_, nullptr);
    instance = instance_;
  }
  // Outside the player lock: closing may wait for the clock's thread to end.
  close_device();
  if (callback != nullptr) callback(handle, wom_close, instance, nullptr);
  return ok;
}

std::size_t EmulatedWaveOut::play(std::uint8_t* out, std::size_t count) {
  const std::lock_guard player(player_mutex_);
  return play_locked(out, count);
}

void EmulatedWaveOut::play_until(std::uint64_t sample) {
  // In pieces that any size_t holds.
  constexpr std::uint64_t piece = std::uint64_t{1} << 30;
  const std::lock_guard player(player_mutex_);
  // Ends because play_locked counts the full piece even when the queue is empty. A gap of 2^31 + 5
  // samples goes in pieces of 2^30, 2^30 and 5.
  for (std::uint64_t now = samples_played(); now < sample; now = samples_played())
    play_locked(nullptr, static_cast<std::size_t>(std::min(sample - now, piece)));
}

// The caller holds player_mutex_. A null out lets time pass without copying. With 900 bytes
// queued, 1000 asked for and nothing added meanwhile, it returns 900, fills 100 with silence and
// counts 1000 as played.
std::size_t EmulatedWaveOut::play_locked(std::uint8_t* out, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    WaveHeader* done = nullptr;
    {
      const std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) {
        // Dry only if something has played since opening or the last reset; waiting for the first
        // buffer is no underrun.
        ran_dry_ = playing_;
        break;
      }
      playing_ = true;
      const std::size_t played =
          queue_.play(out != nullptr ? out + filled : nullptr, count - filled, done);
      // Bytes now played are no longer ahead: 512 handed out and 200 played leave 312. The minimum
      // keeps the unsigned count from wrapping when play runs past what was handed out.
      handed_ -= std::min(handed_, played);
      filled += played;
    }
    if (done != nullptr) {
      buffers_done_.fetch_add(1, std::memory_order_relaxed);
      finished(*done);
      // The queue lock is free here, so a buffer the callback writes is picked up by the next pass
      // and follows without a gap.
      notify(wom_done, done);
    }
  }
  if (out != nullptr && filled < count) std::memset(out + filled, silence, count - filled);
  samples_played_.fetch_add(count, std::memory_order_relaxed);
  return filled;
}

// Copies bytes ahead of the clock without finishing any buffer; a repeated call goes on after what
// was already handed out.
std::size_t EmulatedWaveOut::hand_out(std::uint8_t* out, std::size_t count) {
  const std::lock_guard lock(queue_mutex_);
  const std::size_t copied = queue_.peek(handed_, out, count);
  handed_ += copied;
  return copied;
}

// Needs queue_mutex_ held. It counts a withdrawal only if bytes were out, so that a clock which
// copied early can tell they are no longer to be played.
void EmulatedWaveOut::withdraw_handed() {
  if (handed_ > 0) withdrawals_.fetch_add(1, std::memory_order_relaxed);
  handed_ = 0;
}

std::size_t EmulatedWaveOut::queued() const {
  const std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

// Callers hold player_mutex_, which keeps callback_ and instance_ a matching pair during the call.
void EmulatedWaveOut::notify(std::uint32_t message, WaveHeader* header) {
  if (callback_ != nullptr) callback_(handle_.load(), message, instance_, header);
}

}  // namespace backends::emulated
